/*
 * Makes one blocking D-Bus call to logind and turns a missing bus or an error reply into a
 * sentence for the user.
 */
#include "shell/PowerOff.h"

#include "platform/TextCodec.h"

#include <QDBusConnection>
#include <QDBusMessage>

std::string PowerOffMachine()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return "The session manager cannot be reached, so the machine was not switched off.";
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << true; // interactive: the user may be asked to confirm
    // Blocks the calling thread for up to 25 seconds; running out of time also comes back as an
    // error message.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return "The machine was not switched off: " + TextToBytes(reply.errorMessage());
    return {};
}
