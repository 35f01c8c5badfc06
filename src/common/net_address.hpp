#pragma once
// Which peer addresses count as public internet hosts. Downloads whose address comes from
// outside (a server owner's picture link) must not be turned against this machine or its
// local network, so loopback, private, link-local, shared, multicast and reserved ranges are
// refused at connect time, after the name was resolved.
#include <sys/socket.h>

namespace hv {

// True for an IPv4 or IPv6 address outside every non-public range; false for other families.
bool address_is_public(const sockaddr* addr);

}  // namespace hv
