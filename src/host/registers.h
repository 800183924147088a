// The registers of one editor request, as the program and the editor see them.
#pragma once

#include <cstdint>

// AX, BX, CX, DX and ES as 16-bit words. BX = function × 256 + group.
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t es = 0;
};

// AX of every request, and the signature that the editor brings back.
constexpr uint16_t HOST_CALL_ID = 0x20CA;
constexpr uint16_t HOST_SIGNATURE = 0x4D55;  // "MU": M in the high byte

// BX of the seven requests (function × 256 + group); a command request
// carries its number as the function.
constexpr uint16_t REQUEST_PRESENT = 0x0000;
constexpr uint16_t REQUEST_STATE = 0x0201;
constexpr uint8_t GROUP_COMMAND = 3;
constexpr uint16_t REQUEST_SET_CURSOR = 0x1404;
constexpr uint16_t REQUEST_MENU = 0x1504;
constexpr uint16_t REQUEST_GET_LINE = 0x1D04;
constexpr uint16_t REQUEST_PUT_LINE = 0x1E04;

// DX of the state request.
constexpr uint16_t STATE_REQUEST_WORD = 0x4342;

constexpr uint8_t request_group(uint16_t bx) { return static_cast<uint8_t>(bx & 0xFF); }
constexpr uint8_t request_function(uint16_t bx) { return static_cast<uint8_t>(bx >> 8); }
