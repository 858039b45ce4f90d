// The driven AL engine of the audio tests serves the sound tests too.
#include "audio/audio_support.cpp"
