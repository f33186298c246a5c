/*
 * linkwire — exchange library of the VKS-4250 thermometer-recorder.
 *
 * The library owns a serial port and the instrument's text protocol. Every
 * export returns a result code (LW_OK or one of the negative LW_E_* codes)
 * except EX_CreateCOM, which returns a new port handle.
 *
 * Texts crossing this boundary are zero-terminated Windows-1251 bytes. An
 * output text is passed as the address of the caller's variable that points
 * to a buffer the caller allocated; nothing is copied when that variable is
 * NULL, and no copy ever writes more than LW_TEXT_BUFFER_SIZE bytes (the
 * terminating zero included).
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

LW_API LW_HANDLE LW_CALL EX_CreateCOM(void);
LW_API int32_t LW_CALL EX_FreeCOM(LW_HANDLE *handle);
LW_API int32_t LW_CALL EX_SetBaudRate(LW_HANDLE handle, uint16_t rate);
LW_API int32_t LW_CALL EX_GetBaudRate(LW_HANDLE handle, uint16_t *rate);
LW_API int32_t LW_CALL EX_SetTimeout(LW_HANDLE handle, uint16_t ms);
LW_API int32_t LW_CALL EX_GetTimeout(LW_HANDLE handle, uint16_t *ms);
LW_API int32_t LW_CALL EX_OpenCOM(LW_HANDLE handle, const char *name);
LW_API int32_t LW_CALL EX_CloseCOM(LW_HANDLE handle);
LW_API int32_t LW_CALL EX_GetDeviceData(LW_HANDLE handle, uint16_t type, uint8_t address,
                                        uint16_t channel, double *value);
LW_API int32_t LW_CALL EX_Exchange(LW_HANDLE handle, uint16_t type, uint8_t address,
                                   uint8_t command, char **data);
LW_API int32_t LW_CALL EX_ASCIICRCWord(const char *text, char **checksum);
LW_API int32_t LW_CALL EX_ArrayCRCWord(uint8_t *buffer, uint16_t *length, uint16_t *checksum);
LW_API int32_t LW_CALL EX_ArrayCRCByte(const uint8_t *buffer, const uint16_t *length,
                                       uint8_t *checksum);
LW_API int32_t LW_CALL EX_CreateRequestParcel(uint16_t type, uint8_t address, uint8_t command,
                                              const char *data, char **parcel);
LW_API int32_t LW_CALL EX_AnalysisAnswerParcel(const char *parcel, uint8_t *address, char **data);
LW_API int32_t LW_CALL EX_AutoConfigTimeout(LW_HANDLE handle, uint16_t type);
LW_API int32_t LW_CALL EX_TransmitParcel(LW_HANDLE handle, const char *parcel);
LW_API int32_t LW_CALL EX_ReceiveParcel(LW_HANDLE handle, char **parcel);
LW_API int32_t LW_CALL EX_TransmitBlock(LW_HANDLE handle, const uint8_t *block, uint16_t length);
LW_API int32_t LW_CALL EX_ReceiveBlock(LW_HANDLE handle, uint8_t *buffer, const uint16_t *length);
LW_API int32_t LW_CALL EX_SearchAvailableCOMPorts(LW_HANDLE handle, uint8_t notify,
                                                  uint32_t window, char **list);
LW_API int32_t LW_CALL EX_ExtractAvailableCOMPorts(const char *list, LW_StringList *strings);
LW_API int32_t LW_CALL EX_GetDeviceInfoByType(uint16_t type, char **name, uint16_t *channelCount,
                                              uint16_t *auxCount, char **channelMap);
LW_API int32_t LW_CALL EX_GetDeviceInfoByName(const char *name, uint16_t *type,
                                              uint16_t *channelCount, uint16_t *auxCount,
                                              char **channelMap);
LW_API int32_t LW_CALL EX_GetAllDevicesNames(char **names);
LW_API int32_t LW_CALL EX_ExtractAllDevicesNames(const char *names, LW_StringList *list);
LW_API int32_t LW_CALL EX_SearchAvailableDevices(LW_HANDLE handle, uint8_t notify, uint32_t window,
                                                 uint16_t type, uint8_t firstAddress,
                                                 uint8_t lastAddress, char **list);
LW_API int32_t LW_CALL EX_StopSearchAvailableDevices(LW_HANDLE handle);
LW_API int32_t LW_CALL EX_ExtractAvailableDevices(const char *list, LW_StringList *addresses,
                                                  LW_StringList *answers);
LW_API int32_t LW_CALL EX_ConvertDeviceError(const char *data);
LW_API int32_t LW_CALL EX_GetExtendedErrorInfo(uint16_t type, int32_t code, char **text);
LW_API int32_t LW_CALL EX_Split(const char *text, const char *searched, const char *replacement,
                                char **result);
LW_API int32_t LW_CALL EX_GetName(LW_HANDLE handle, char **name);
LW_API int32_t LW_CALL EX_SetBaudRateAdv(LW_HANDLE handle, uint32_t rate);
LW_API int32_t LW_CALL EX_GetBaudRateAdv(LW_HANDLE handle, uint32_t *rate);

#ifdef __cplusplus
}
#endif

#endif /* LINKWIRE_H */
