#include "net/DNS.h"

#include "platform/TextCodec.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>

bool IsDottedAddress(std::string_view host)
{
    int runs = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9')
            ++i;
        if (i == start)
            return false;
        ++runs;
        if (i == host.size())
            return runs == 4;
        if (host[i] != '.' || runs == 4)
            return false;
        ++i;
    }
}

// Receives the answers of one TDNS. The answer arrives through a queued
// signal connection, which goes away cleanly with the receiver.
class TDNSReceiver : public QObject {
    Q_OBJECT
public:
    explicit TDNSReceiver(std::function<void(const QHostInfo&)> answer) : Answer(std::move(answer)) {}
    std::function<void(const QHostInfo&)> Answer; // cleared when its TDNS goes

public Q_SLOTS:
    void LookedUp(const QHostInfo& info)
    {
        if (Answer) {
            auto answer = Answer; // the TDNS may go while it runs
            answer(info);
        }
    }
};

TDNS::TDNS()
    : Context(new TDNSReceiver([this](const QHostInfo& info) { LookupDone(info); }))
{
}

TDNS::~TDNS()
{
    Cancel();
    OnDone = nullptr;
    static_cast<TDNSReceiver*>(Context)->Answer = nullptr;
    // Freed from inside its own answer: let Qt finish the delivery first.
    if (CallbackDepth > 0)
        Context->deleteLater();
    else
        delete Context;
}

void TDNS::Lookup(const std::string& host)
{
    Cancel();
    Address.clear();
    Error = 0;
    if (IsDottedAddress(host)) {
        Address = host;
        Fire();
        return;
    }
    Request = QHostInfo::lookupHost(BytesToText(host), Context, SLOT(LookedUp(QHostInfo)));
}

void TDNS::Cancel()
{
    if (Request == 0)
        return;
    QHostInfo::abortHostLookup(Request);
    Request = 0;
}

void TDNS::LookupDone(const QHostInfo& info)
{
    // An answer to a lookup that was cancelled (or replaced) is dropped.
    if (Request == 0 || info.lookupId() != Request)
        return;
    Request = 0;
    switch (info.error()) {
    case QHostInfo::NoError:
        Error = 0;
        break;
    case QHostInfo::HostNotFound:
        Error = 11001;
        break;
    default:
        Error = 11002;
        break;
    }
    if (Error == 0) {
        // The first IPv4 address; an IPv6 one only when there is none.
        const auto addresses = info.addresses();
        const QHostAddress* pick = nullptr;
        for (const auto& a : addresses)
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                pick = &a;
                break;
            }
        if (!pick && !addresses.isEmpty())
            pick = &addresses.front();
        if (pick)
            Address = TextToBytes(pick->toString());
    }
    std::weak_ptr<int> life = Alive;
    ++CallbackDepth;
    Fire();
    if (!life.expired())
        --CallbackDepth;
}

void TDNS::Fire()
{
    if (OnDone) {
        auto done = OnDone;
        done(*this);
    }
}

#include "DNS.moc"
