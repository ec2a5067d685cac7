# Starts Quorvant on Windows: quorvant-link.exe on a port of 127.0.0.1 the
# system chooses, quorvant-voice.exe attached to it (through the running
# screen reader, else SAPI), then DOSBox or DOSBox-X with COM1 connected to
# the link, SPEECH.COM and QUORVANT.COM loaded from drive C:.
#   run.bat [-DosBox PATH] [voice options, e.g. --sapi or --punctuation most]
param([string]$DosBox = "", [Parameter(ValueFromRemainingArguments = $true)][string[]]$VoiceOptions = @())
$ErrorActionPreference = "Stop"
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$work = Join-Path $env:LOCALAPPDATA "quorvant"
$drive = Join-Path $work "c"
New-Item -ItemType Directory -Force -Path $drive | Out-Null
Copy-Item (Join-Path $here "SPEECH.COM"), (Join-Path $here "QUORVANT.COM") $drive -Force

if (-not $DosBox) {
  foreach ($name in "dosbox-x.exe", "dosbox.exe") {
    $found = Get-Command $name -ErrorAction SilentlyContinue
    if ($found) { $DosBox = $found.Source; break }
  }
}
if (-not $DosBox) { Write-Error "DOSBox or DOSBox-X not found: give its path with -DosBox" }

# The engines' pipe carries a name of this session's own.
$pipe = "session-" + [guid]::NewGuid().ToString("N")
$linkLog = Join-Path $work "link.log"
$link = Start-Process -FilePath (Join-Path $here "quorvant-link.exe") -ArgumentList "--port", "0", "--socket", $pipe `
  -RedirectStandardError $linkLog -WindowStyle Hidden -PassThru
$port = $null
for ($i = 0; $i -lt 100 -and -not $port; $i++) {
  Start-Sleep -Milliseconds 100
  $said = Get-Content $linkLog -Raw -ErrorAction SilentlyContinue
  if ($said -match "listening on 127\.0\.0\.1 port (\d+)") { $port = $Matches[1] }
}
if (-not $port) { Stop-Process -Id $link.Id -Force; Write-Error "the link did not start: $said" }

$transcript = Join-Path $work "transcript.txt"
Set-Content -Path $transcript -Value $null
$voiceArgs = @("--link", $pipe, "--transcript", $transcript) + $VoiceOptions
$voice = Start-Process -FilePath (Join-Path $here "quorvant-voice.exe") -ArgumentList $voiceArgs `
  -RedirectStandardError (Join-Path $work "voice.log") -WindowStyle Hidden -PassThru

$conf = Join-Path $work "dosbox.conf"
@"
[serial]
serial1=nullmodem server:127.0.0.1 port:$port transparent:1
[autoexec]
mount c "$drive"
c:
SPEECH.COM
QUORVANT.COM
"@ | Set-Content -Path $conf -Encoding ASCII
try {
  Start-Process -FilePath $DosBox -ArgumentList "-conf", "`"$conf`"" -Wait
} finally {
  foreach ($p in $voice, $link) { if (-not $p.HasExited) { Stop-Process -Id $p.Id -Force } }
}
