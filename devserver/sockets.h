// The connections behind requests: finding a request's socket, resetting
// it, and finding every connection the server accepted.
#pragma once

#include <httplib.h>

#include <sys/socket.h>

#include <vector>

namespace vzdev {

// The port of an IPv4 or IPv6 address, or -1.
int socketPort(const sockaddr_storage &addr);
// The accepted socket that carries this request, or -1.
int findRequestSocket(const httplib::Request &req);
// Drops the connection without a reply byte: the peer sees a reset.
void resetConnection(const httplib::Request &req);
// Duplicates of the connections accepted on this local port (see sockets.cpp).
std::vector<int> duplicateAcceptedSockets(int port);

} // namespace vzdev
