#pragma once
// Asynchronous playing of a sound file (a WAV file, normally), behind one
// replaceable interface so that tests can see what would have played.
// A missing file is ignored; so is a machine that has no way to play.
#include <string>

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Returns at once; the sound plays on its own.
    virtual void PlayAsync(const std::string& fileName) = 0;
};

// The current implementation. The built-in one hands the file to the system's
// ALSA player (aplay) as a detached child process when that program is
// installed, and does nothing otherwise.
ISoundPlayer& SoundPlayer();
// Installs an implementation (not owned); nullptr goes back to the built-in one.
void SetSoundPlayer(ISoundPlayer* player);

// SoundPlayer().PlayAsync(fileName) when the file exists.
void PlaySoundAsync(const std::string& fileName);
