// qnftp on Windows: addresses and names come from Winsock.
#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
