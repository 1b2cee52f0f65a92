#pragma once

#include <QString>

// The tool's side of the device servers' UDP configuration port (local port XPortFrames::Port()).
namespace UdpPort {

// Whether this program could have the port now: bound and let go again at once, nothing sent.
bool Free();

// What to tell when another program holds the port: which port, which program where the system
// tells, and what to do. `touched`: whether R/Ws were already worked on when it was found held.
QString HeldMessage(bool touched);

}  // namespace UdpPort
