#pragma once

#include <QByteArray>
#include <QtGlobal>

// Frame pieces only the simulated devices need: the tool sends these requests but never reads
// what the device would make of them.
namespace SimFrames {
// The device server's answer to a configuration query (the tool does not check its command byte).
inline constexpr quint8 kCmdReply = 0xF9;

// Bit rate a device server speed selector stands for; 0 for a selector no speed code produces.
int SelectorBitRate(int selector);

// A complete, well-formed R/W frame (STX, 00, length, ETX, SUM, CR all right) ending at the last
// byte of `bytes`, wherever it starts; its start offset, or -1. Lets the R/W find a request behind
// line noise without any timing.
int FindRwFrameAtEnd(const QByteArray& bytes);
}  // namespace SimFrames
