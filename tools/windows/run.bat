@echo off
rem Starts Quorvant on Windows: the link and the voice, then DOSBox (or DOSBox-X).
rem The work is done by run.ps1 beside this file.
powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0run.ps1" %*
