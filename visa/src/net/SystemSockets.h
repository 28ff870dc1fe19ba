#pragma once

// The system's socket headers, for the files behind net/Socket.h only.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "net/Socket.h"

namespace vantrelvisa::net {

// Connects to one resolved address by `deadline`, with TCP_NODELAY; each system has its
// own way of waiting for a connection to complete.
ViStatus connectOne(const addrinfo& address, const Deadline& deadline, SocketHandle& connected);

// A socket that child processes do not inherit; kNoSocket when none could be made.
SocketHandle openSocket(int family, int type, int protocol);

}  // namespace vantrelvisa::net
