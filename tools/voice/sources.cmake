# The voice tools' sources, for the Linux build (CMakeLists.txt here) and the
# Windows cross-build (tools/windows): the shared ones, then each platform's
# parts behind the same headers.
set(QUORVANT_VOICE_SHARED_SOURCES
  audio_sink.h null_sink.cpp wav_sink.cpp
  frame_decoder.cpp voice_map.cpp transcript.cpp speaker.cpp voice_server.cpp measure.cpp
  replies.h socket_layer.h private_socket.h loopback_listener.h peer_owner.cpp link.cpp
  pronunciation.cpp speech_style.cpp settings_file.cpp synthesiser.h speech_length.cpp speech_service.h
  braille_window.h)
set(QUORVANT_VOICE_LINUX_SOURCES
  socket_layer_posix.cpp private_socket.cpp loopback_listener.cpp peer_owner_linux.cpp
  sound_card_sink.cpp espeak_synthesiser.cpp speech_service_linux.cpp speechd_voice.cpp braille_display.cpp)
set(QUORVANT_VOICE_WINDOWS_SOURCES
  socket_layer_windows.cpp private_socket_windows.cpp loopback_listener_windows.cpp peer_owner_windows.cpp
  windows_user.cpp silent_synthesiser.cpp speech_service_windows.cpp screen_reader_voice.cpp sapi_voice.cpp
  windows_stand_ins.cpp)
