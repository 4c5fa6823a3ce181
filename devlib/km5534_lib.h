// The exported interface of km5534_lib.so: 21 functions, C linkage, 32-bit arguments and results.
// Device indexes are 1-based; buffers belong to the caller and the library keeps no pointer.
//
// Threads: every export may be called from any thread. The exports that touch the library's state
// (enumeration, close, time-outs, every transfer) run one at a time under one lock of the library:
// a call made while another runs waits until that one returns, for as long as a read's time-out
// if need be. So Km5534Close during a Km5534ReadA of another thread waits for the read to end and
// then closes; the read never works on a closed device. What the lock does not give: two threads
// exchanging with one instrument still each see the other's replies (the lock keeps single calls
// apart, not a command and its reply), and the read time-out is one setting for the whole process.
// A caller that talks to an instrument from several threads keeps each write-and-read pair
// together itself.
//
// Buffers: a reply buffer (ReadA, ReadA0, ReadAs) or block buffer (ReadB) that is null is refused
// with -1009 (ReadB: -1) before anything is read; ReadA needs room for the longest line plus its
// NUL (64 bytes), ReadA0 64 bytes, ReadAs kKm5534ReadAsBufferSize bytes.
#pragma once

#include <cstdint>

extern "C" {
int32_t Km5534Close(void);
int32_t Km5534CloseDevice(int32_t index);
int32_t Km5534CountDevices(void);
int32_t Km5534GetConfigDescriptor(int32_t index, uint8_t* buffer32);
int32_t Km5534GetDeviceDescriptor(int32_t index, uint8_t* buffer32);
int32_t Km5534GetReadTimeout(void);
int32_t Km5534GetWriteTimeout(void);
int32_t Km5534ReadA0(int32_t index, char* buffer64);
int32_t Km5534ReadA(int32_t index, char* buffer);
int32_t Km5534ReadAs(int32_t index, char* buffer);
int32_t Km5534ReadB(int32_t index, uint8_t* buffer, int32_t count);
int32_t Km5534ResetDevice(int32_t unused);
int32_t Km5534ResetPipe(int32_t index, int32_t pipe);
int32_t Km5534SetReadTimeout(int32_t seconds);
int32_t Km5534SetWriteTimeout(int32_t seconds);
int32_t Km5534Status(void);
int32_t Km5534StopControl(int32_t value);
int32_t Km5534StopRead(int32_t value);
int32_t Km5534StopWrite(int32_t value);
int32_t Km5534WriteA(int32_t index, const char* text, int32_t length);
int32_t Km5534WriteB(int32_t index, const uint8_t* data, int32_t count);
}

// Size of the buffer Km5534ReadAs fills: the longest multi-packet reply it gathers, plus its NUL.
constexpr int32_t kKm5534ReadAsBufferSize = 16384;
