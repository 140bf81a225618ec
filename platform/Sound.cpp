#include "platform/Sound.h"

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace {

class TChildProcessPlayer : public ISoundPlayer {
public:
    void PlayAsync(const std::string& fileName) override
    {
        if (!looked_) {
            looked_ = true;
            program_ = QStandardPaths::findExecutable(QStringLiteral("aplay"));
        }
        if (program_.isEmpty() || fileName.empty())
            return;
        // An argument list, never a command line: the name reaches the player
        // as one argument, and "--" keeps a name that begins with "-" a name.
        QStringList args{QStringLiteral("-q"), QStringLiteral("--"),
                         QFile::decodeName(QByteArray(fileName.data(), qsizetype(fileName.size())))};
        QProcess::startDetached(program_, args);
    }

private:
    bool looked_ = false;
    QString program_;
};

TChildProcessPlayer builtIn;
ISoundPlayer* current = &builtIn;

} // namespace

ISoundPlayer& SoundPlayer()
{
    return *current;
}

void SetSoundPlayer(ISoundPlayer* player)
{
    current = player ? player : &builtIn;
}

void PlaySoundAsync(const std::string& fileName)
{
    if (fileName.empty() || !FileExists(fileName))
        return;
    SoundPlayer().PlayAsync(fileName);
}
