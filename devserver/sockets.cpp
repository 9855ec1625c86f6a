#include "sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>

namespace vzdev {

int socketPort(const sockaddr_storage &addr)
{
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(addr).sin6_port);
    return -1;
}

static bool socketMatches(int fd, const httplib::Request &req)
{
    sockaddr_storage peer {};
    sockaddr_storage local {};
    socklen_t peerLen = sizeof(peer);
    socklen_t localLen = sizeof(local);
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
        return false;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) != 0)
        return false;
    return socketPort(peer) == req.remote_port && socketPort(local) == req.local_port;
}

// The accepted socket that carries this request, found by its two ports.
// A pool thread serves one connection at a time, so the last answer is
// remembered per thread and checked first.
int findRequestSocket(const httplib::Request &req)
{
    thread_local int lastFd = -1;
    if (lastFd >= 0 && socketMatches(lastFd, req))
        return lastFd;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || fd < 0)
            continue;
        if (socketMatches(static_cast<int>(fd), req)) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(dir);
    lastFd = found;
    return found;
}

// Drops the connection without a reply byte: the peer sees a reset.
void resetConnection(const httplib::Request &req)
{
    const int fd = findRequestSocket(req);
    if (fd < 0)
        return;
    linger lg {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    shutdown(fd, SHUT_RDWR);
}

// Duplicates of the connections this server accepted: the connected TCP
// sockets whose local port is the server's. Each candidate descriptor is
// duplicated first and checked through the duplicate, so a descriptor that
// is closed and reused meanwhile is never mistaken for a connection: the
// duplicate names one socket for good. While the server's listening or
// accepted sockets hold the port, no other socket can have it as its local
// port. The caller closes the duplicates.
std::vector<int> duplicateAcceptedSockets(int port)
{
    std::vector<int> out;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    std::vector<int> fds;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end && *end == '\0' && fd >= 0 && fd != dirfd(dir))
            fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
    for (const int fd : fds) {
        const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            continue;
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t localLen = sizeof(local);
        socklen_t peerLen = sizeof(peer);
        int type = 0;
        socklen_t typeLen = sizeof(type);
        if (getsockopt(own, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 && type == SOCK_STREAM
            && getsockname(own, reinterpret_cast<sockaddr *>(&local), &localLen) == 0
            && socketPort(local) == port
            && getpeername(own, reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0)
            out.push_back(own);
        else
            close(own);
    }
    return out;
}

} // namespace vzdev
