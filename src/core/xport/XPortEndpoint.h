#pragma once

#include <QByteArray>
#include <QHostAddress>

class TXPortUDP;

// Where a device-server speed change (TXPortUDP) sends its requests and gets its answers: this
// program's side of the UDP configuration port. Two kinds stand behind it:
//   - XPortSocketEndpoint: the speed change's own socket, bound when the change begins and closed
//     when it ends; the window and the one-at-a-time command line use it.
//   - XPortSharedEndpoint: one per process, opened once, serving many speed changes at once (fleet
//     updates); every datagram goes to the change waiting for the address it came from.
class XPortEndpoint {
  public:
    virtual ~XPortEndpoint() = default;

    // The speed change begins to use the endpoint: its own socket is bound here; the shared one is
    // open already. False when the port cannot be had.
    virtual bool Open() = 0;
    // The speed change is done with it: its own socket is closed; the shared one stays open. False
    // when the socket would not close.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;

    // Datagrams from `deviceServer` go to `change` until it detaches (its own socket: every datagram).
    // The change receives them on its own thread, when it handles events.
    virtual void Attach(TXPortUDP* change, const QHostAddress& deviceServer) = 0;
    virtual void Detach(TXPortUDP* change) = 0;
    // Sends from the bound port. Any thread may call it.
    virtual void Send(const QHostAddress& to, const QByteArray& datagram) = 0;
};
