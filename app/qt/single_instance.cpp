// One window per user and display: the first start listens in a folder of
// the user's own, and a later start hands its files over to it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LogiVorn_u.h"
#include "window_start.h"
#include "window_texts.h"

namespace {

namespace texts = logivorn::window;

}  // namespace

namespace {

// A folder only this user may enter: the session's runtime folder, or one
// of the user's own in the temporary folder. Nothing when none is ours
// alone (another user made it first, say), since another could then take
// the names of the logs handed over, or keep them from being decoded.
QString PrivateFolder()
{
    const auto ours = [](const QByteArray& folder) {
        struct stat status {};
        return lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == getuid() && (status.st_mode & 077) == 0;
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ours(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/logivorn-") + QString::number(getuid()));
    mkdir(own.constData(), 0700);
    return ours(own) ? QString::fromLocal8Bit(own) : QString();
}

// One window per user and display, listening in the user's own folder.
QString InstanceServerName()
{
    const QString folder = PrivateFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    display.replace('/', '_');
    return folder + QStringLiteral("/logivorn-") + display;
}

// Whether the program at the other end of a connection runs as this user.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

}  // namespace

bool TLogiVorn_f::IsFirstStart()
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) {
        return false;
    }
    // Held until the program ends, when the system lets it go.
    const QByteArray lock = QFile::encodeName(name + QStringLiteral(".lock"));
    const int held = open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (held < 0) {
        return false;
    }
    if (flock(held, LOCK_EX | LOCK_NB) != 0) {
        ::close(held);
        return false;
    }
    return true;
}

bool TLogiVorn_f::HandToRunningWindow(const std::vector<std::filesystem::path>& paths,
                                      std::chrono::milliseconds wait)
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) {
        return false;
    }
    QLocalSocket lSocket;
    const auto lUntil = std::chrono::steady_clock::now() + wait;
    for (;;) {
        lSocket.connectToServer(name);
        if (lSocket.waitForConnected(1000)) {
            break;
        }
        if (std::chrono::steady_clock::now() >= lUntil) {
            return false;
        }
        QThread::msleep(50);
    }
    if (!PeerIsThisUser(lSocket)) {
        return false;
    }
    lSocket.write(QByteArray::fromStdString(logivorn::HandOverMessage(paths)));
    lSocket.disconnectFromServer();
    return lSocket.state() == QLocalSocket::UnconnectedState || lSocket.waitForDisconnected(5000);
}

void TLogiVorn_f::ListenForLaterStarts()
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) {
        return;
    }
    auto* lServer = new QLocalServer(this);
    // A server left by a program that ended without closing it.
    QLocalServer::removeServer(name);
    lServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!lServer->listen(name)) {
        return;
    }
    connect(lServer, &QLocalServer::newConnection, this, [this, lServer] {
        while (QLocalSocket* lSocket = lServer->nextPendingConnection()) {
            // Read as it comes, up to a byte more than one start may hand
            // over, which tells that it handed over too much.
            auto lText = std::make_shared<QByteArray>();
            connect(lSocket, &QLocalSocket::readyRead, this, [lSocket, lText] {
                lText->append(lSocket->readAll().left(texts::kMostHandedOver + 1 - lText->size()));
                if (lText->size() > texts::kMostHandedOver) {
                    lSocket->abort();
                }
            });
            connect(lSocket, &QLocalSocket::disconnected, this, [this, lSocket, lText] {
                lText->append(lSocket->readAll().left(texts::kMostHandedOver + 1 - lText->size()));
                lSocket->deleteLater();
                controller_.TakeHandOver(std::string_view(lText->constData(), std::size_t(lText->size())));
            });
        }
    });
}
