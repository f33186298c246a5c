/* SPDX-License-Identifier: MIT */
/*
 * linkwire — exchange library of the VKS-4250 thermometer-recorder.
 *
 * The library owns a serial port and the instrument's text protocol. Every
 * export returns a result code (LW_OK or one of the negative LW_E_* codes)
 * except EX_CreateCOM, which returns a new port handle.
 *
 * Texts crossing this boundary are zero-terminated Windows-1251 bytes; a
 * NULL input text is the empty text. An output text is passed as the
 * address of the caller's variable that points to a buffer the caller
 * allocated ("the buffer rule"): the whole text and its zero are copied
 * into that buffer, nothing is copied when the variable is NULL, and no copy
 * ever writes more than LW_TEXT_BUFFER_SIZE bytes (the zero included).
 * Number outputs are written only through pointers that are not NULL.
 *
 * Common to every export: one that takes a handle returns LW_E_HANDLE for a
 * NULL handle and does nothing else; none lets an exception out, and when
 * the library cannot go on (memory exhausted) it returns LW_E_ERROR
 * (EX_CreateCOM: NULL), its outputs then left as they were or partly
 * written. The comments below list the codes beyond these two.
 */
#ifndef LINKWIRE_H
#define LINKWIRE_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define LW_CALL __stdcall
#else
#define LW_CALL
#endif

#if defined(_WIN32)
#if defined(LINKWIRE_BUILD)
#define LW_API __declspec(dllexport)
#else
#define LW_API __declspec(dllimport)
#endif
#else
#define LW_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
  LW_OK = 0,
  LW_E_ERROR = -1,
  LW_E_PARAMETERS = -2,
  LW_E_ALREADY_OPEN = -3,
  LW_E_PORT_MISSING = -4,
  LW_E_PORT_BUSY = -5,
  LW_E_PORT_UNAVAILABLE = -6,
  LW_E_GET_SETTINGS = -7,
  LW_E_SET_SETTINGS = -8,
  LW_E_NOT_OPEN = -9,
  LW_E_CLOSE = -10,
  LW_E_WRITE = -11,
  LW_E_WRITE_SHORT = -12,
  LW_E_READ = -13,
  LW_E_RECEIVE = -14,
  LW_E_LENGTH = -15,
  LW_E_STRUCTURE = -16,
  LW_E_UNKNOWN_TYPE = -17,
  LW_E_COMMAND = -18,
  LW_E_CHECKSUM = -19,
  LW_E_ADDRESS = -20,
  LW_E_DATA = -21,
  LW_E_DEVICE = -22,
  LW_E_HANDLE = -99,
  /* An answer "$n" gives LW_E_DEVICE_BASE - n. */
  LW_E_DEVICE_BASE = -1000
};

/* The largest text an export copies into a caller's buffer, zero included. */
#define LW_TEXT_BUFFER_SIZE 65535

/* Broadcast window handle of the progress messages. */
#define LW_BROADCAST 0xFFFFu

typedef void *LW_HANDLE;

/* A caller's list of strings (three operations on the caller's context).
 * set_text replaces the whole content by a text of lines split at CR, LF or
 * CRLF; a final line break adds no empty item. */
typedef struct LW_StringList {
  void *context;
  void(LW_CALL *clear)(void *);
  void(LW_CALL *add)(void *, const char *);
  void(LW_CALL *set_text)(void *, const char *);
} LW_StringList;

/* Port object. A new one is closed, named "COM1", at 9600 baud with a
 * 1000 ms time-out. Returns its handle, or NULL when it cannot be made. */
LW_API LW_HANDLE LW_CALL EX_CreateCOM(void);
/* Frees *handle's object (an open port is not closed first) and sets *handle
 * to NULL. LW_OK; LW_E_HANDLE also when handle itself is NULL. */
LW_API int32_t LW_CALL EX_FreeCOM(LW_HANDLE *handle);
/* Sets the baud rate, at once on an open port; accepted when rate / 100 is
 * 3, 6, 12, 24, 48, 96 or 192. LW_OK, LW_E_PARAMETERS (rate kept),
 * LW_E_GET_SETTINGS, LW_E_SET_SETTINGS. */
LW_API int32_t LW_CALL EX_SetBaudRate(LW_HANDLE handle, uint16_t rate);
/* The baud rate's low 16 bits into *rate. LW_OK. */
LW_API int32_t LW_CALL EX_GetBaudRate(LW_HANDLE handle, uint16_t *rate);
/* Sets how long each byte of an answer is waited for, in ms (0: forever).
 * LW_OK. */
LW_API int32_t LW_CALL EX_SetTimeout(LW_HANDLE handle, uint16_t ms);
/* The time-out into *ms. LW_OK. */
LW_API int32_t LW_CALL EX_GetTimeout(LW_HANDLE handle, uint16_t *ms);
/* Opens "COM1".."COM256" for this object alone: raw 8N1, RTS on, DTR off,
 * queues emptied. LW_OK, LW_E_ALREADY_OPEN, LW_E_PARAMETERS (name refused),
 * LW_E_PORT_MISSING, LW_E_PORT_BUSY, LW_E_PORT_UNAVAILABLE,
 * LW_E_GET_SETTINGS, LW_E_SET_SETTINGS. */
LW_API int32_t LW_CALL EX_OpenCOM(LW_HANDLE handle, const char *name);
/* Closes the port. LW_OK; LW_E_CLOSE when none is open or closing fails. */
LW_API int32_t LW_CALL EX_CloseCOM(LW_HANDLE handle);
/* Reads a channel's value (command 1 with the channel as data) into *value,
 * 0 on failure. LW_OK, the codes of EX_Exchange, LW_E_DATA when the answer
 * is no number. */
LW_API int32_t LW_CALL EX_GetDeviceData(LW_HANDLE handle, uint16_t type, uint8_t address,
                                        uint16_t channel, double *value);
/* One request and answer. *data's buffer holds the request data on entry and
 * gets the answer data by the buffer rule whatever the result (unchanged when
 * no answer came, empty for a malformed one). LW_OK, the codes of
 * EX_CreateRequestParcel, EX_TransmitParcel, EX_ReceiveParcel and
 * EX_AnalysisAnswerParcel, LW_E_ADDRESS, LW_E_DATA, LW_E_DEVICE_BASE - n for
 * an answer "$n". */
LW_API int32_t LW_CALL EX_Exchange(LW_HANDLE handle, uint16_t type, uint8_t address,
                                   uint8_t command, char **data);
/* The checksum of a 2..249-character text (CRC-16 of what follows its first
 * ":", else its first "!") as decimal text into *checksum by the buffer rule,
 * empty on failure. LW_OK, LW_E_LENGTH, LW_E_STRUCTURE. */
LW_API int32_t LW_CALL EX_ASCIICRCWord(const char *text, char **checksum);
/* CRC-16 of buffer[0 .. *length) into *checksum (0 on failure), appended low
 * byte first after the block, *length grown by 2. LW_OK, LW_E_LENGTH (a
 * length of 0 or above 4093), LW_E_PARAMETERS (length or buffer NULL). */
LW_API int32_t LW_CALL EX_ArrayCRCWord(uint8_t *buffer, uint16_t *length, uint16_t *checksum);
/* 255 minus the low 8 bits of the sum of buffer[0 .. *length) into *checksum
 * (0 on failure). LW_OK, LW_E_LENGTH, LW_E_PARAMETERS, as EX_ArrayCRCWord. */
LW_API int32_t LW_CALL EX_ArrayCRCByte(const uint8_t *buffer, const uint16_t *length,
                                       uint8_t *checksum);
/* A request parcel (0xFF ":" address ";" command ";" [data ";"] checksum CR)
 * into *parcel by the buffer rule, empty on failure. LW_OK,
 * LW_E_UNKNOWN_TYPE, LW_E_COMMAND, LW_E_PARAMETERS (required data missing),
 * LW_E_LENGTH, LW_E_STRUCTURE. */
LW_API int32_t LW_CALL EX_CreateRequestParcel(uint16_t type, uint8_t address, uint8_t command,
                                              const char *data, char **parcel);
/* Checks an answer parcel's checksum and takes it apart: the address into
 * *address, the data into *data by the buffer rule (0 and empty on failure).
 * LW_OK, LW_E_LENGTH, LW_E_STRUCTURE, LW_E_CHECKSUM. */
LW_API int32_t LW_CALL EX_AnalysisAnswerParcel(const char *parcel, uint8_t *address, char **data);
/* Sets the time-out of the type's record (type 0 keeps the one set). LW_OK,
 * LW_E_UNKNOWN_TYPE. */
LW_API int32_t LW_CALL EX_AutoConfigTimeout(LW_HANDLE handle, uint16_t type);
/* Writes the parcel's bytes to the port. LW_OK, LW_E_WRITE (also when no
 * port is open), LW_E_WRITE_SHORT. */
LW_API int32_t LW_CALL EX_TransmitParcel(LW_HANDLE handle, const char *parcel);
/* Reads up to a "!" and on through the carriage return into *parcel by the
 * buffer rule, empty on failure. LW_OK, LW_E_READ (also when no port is
 * open), LW_E_RECEIVE (a byte late, or more than 1024 bytes). */
LW_API int32_t LW_CALL EX_ReceiveParcel(LW_HANDLE handle, char **parcel);
/* Writes length bytes of block. LW_OK, LW_E_WRITE, LW_E_WRITE_SHORT (also
 * for length 0), LW_E_PARAMETERS (block NULL with a length above 0). */
LW_API int32_t LW_CALL EX_TransmitBlock(LW_HANDLE handle, const uint8_t *block, uint16_t length);
/* Reads exactly *length bytes into buffer. LW_OK, LW_E_READ, LW_E_RECEIVE
 * (a byte late), LW_E_PARAMETERS (length NULL, or buffer NULL with a length
 * above 0). */
LW_API int32_t LW_CALL EX_ReceiveBlock(LW_HANDLE handle, uint8_t *buffer, const uint16_t *length);
/* The names "COM1".."COM256" that exist, held or not, as "COM1;COM3;" into
 * *list by the buffer rule; with notify, a progress message to window (0:
 * all) after every 64 names. LW_OK. */
LW_API int32_t LW_CALL EX_SearchAvailableCOMPorts(LW_HANDLE handle, uint8_t notify,
                                                  uint32_t window, char **list);
/* Replaces the list's content by the names of a port list, one item each.
 * LW_OK, LW_E_PARAMETERS (list or one of its operations missing). */
LW_API int32_t LW_CALL EX_ExtractAvailableCOMPorts(const char *list, LW_StringList *strings);
/* A type's name and channel map by the buffer rule, its counts through the
 * pointers. LW_OK; LW_E_UNKNOWN_TYPE with no output touched. */
LW_API int32_t LW_CALL EX_GetDeviceInfoByType(uint16_t type, char **name, uint16_t *channelCount,
                                              uint16_t *auxCount, char **channelMap);
/* The same by a type's name, compared byte for byte: the type code and
 * counts, the map by the buffer rule. LW_OK; LW_E_UNKNOWN_TYPE, no output
 * touched. */
LW_API int32_t LW_CALL EX_GetDeviceInfoByName(const char *name, uint16_t *type,
                                              uint16_t *channelCount, uint16_t *auxCount,
                                              char **channelMap);
/* Every type's name followed by ";" into *names by the buffer rule. LW_OK. */
LW_API int32_t LW_CALL EX_GetAllDevicesNames(char **names);
/* Replaces the list's content by the names of a names text, one item each.
 * LW_OK, LW_E_PARAMETERS (list or one of its operations missing). */
LW_API int32_t LW_CALL EX_ExtractAllDevicesNames(const char *names, LW_StringList *list);
/* Sends the identify command to addresses first..last and lists those that
 * answer as "(address,answer)" into *list by the buffer rule; with notify, a
 * message to window (0: all) after each address. Ends early after
 * EX_StopSearchAvailableDevices. LW_OK, LW_E_PARAMETERS (first above last),
 * LW_E_UNKNOWN_TYPE, LW_E_WRITE and LW_E_WRITE_SHORT (with an empty list). */
LW_API int32_t LW_CALL EX_SearchAvailableDevices(LW_HANDLE handle, uint8_t notify, uint32_t window,
                                                 uint16_t type, uint8_t firstAddress,
                                                 uint8_t lastAddress, char **list);
/* Asks a search running in another thread to stop after the address under
 * way. LW_OK. */
LW_API int32_t LW_CALL EX_StopSearchAvailableDevices(LW_HANDLE handle);
/* Splits a found list "(1,53)(5,53)" into the address list and the answer
 * list, one item a group. LW_OK, LW_E_PARAMETERS (a list or one of its
 * operations missing). */
LW_API int32_t LW_CALL EX_ExtractAvailableDevices(const char *list, LW_StringList *addresses,
                                                  LW_StringList *answers);
/* The code of an instrument error answer "$n": LW_E_DEVICE_BASE - n;
 * LW_E_DATA when no "$" followed by a whole number is found. */
LW_API int32_t LW_CALL EX_ConvertDeviceError(const char *data);
/* The text of a result code into *text by the buffer rule; the type matters
 * only for instrument errors. LW_OK. */
LW_API int32_t LW_CALL EX_GetExtendedErrorInfo(uint16_t type, int32_t code, char **text);
/* The text with every occurrence of searched replaced by replacement into
 * *result by the buffer rule. LW_OK. */
LW_API int32_t LW_CALL EX_Split(const char *text, const char *searched, const char *replacement,
                                char **result);
/* The port name last accepted by EX_OpenCOM ("COM1" at first) into *name by
 * the buffer rule. LW_OK. */
LW_API int32_t LW_CALL EX_GetName(LW_HANDLE handle, char **name);
/* As EX_SetBaudRate with a 32-bit rate, accepting 38400, 57600 and 115200
 * as well. LW_OK, LW_E_PARAMETERS, LW_E_GET_SETTINGS, LW_E_SET_SETTINGS. */
LW_API int32_t LW_CALL EX_SetBaudRateAdv(LW_HANDLE handle, uint32_t rate);
/* The baud rate into *rate. LW_OK. */
LW_API int32_t LW_CALL EX_GetBaudRateAdv(LW_HANDLE handle, uint32_t *rate);

#ifdef __cplusplus
}
#endif

#endif /* LINKWIRE_H */
