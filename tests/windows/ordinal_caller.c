/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A caller of linkwire.dll as older Windows programs are written: the DLL
 * loaded with LoadLibrary, each of the 35 functions taken by its ordinal
 * through its own pointer type, and every one of them called against the
 * virtual instrument on COM1. Exit code 0 when every check holds. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Every pointer type below carries this convention, so each call passes arguments and cleans the
   stack the same way as the DLL's exports; on 32-bit x86 a mismatch here would corrupt the stack. */
#define CALL __stdcall

typedef void *HANDLE_T;
/* A caller-owned list that the extract functions fill through these callbacks, each getting
   `context` back as its first argument; the checks then read the results from the ITEMS that
   `context` points to. */
typedef struct {
  void *context;
  void(CALL *clear)(void *);
  void(CALL *add)(void *, const char *);
  void(CALL *set_text)(void *, const char *);
} STRING_LIST;

/* One pointer type per export, matching its parameters exactly; each `f[n]` is cast back to its
   own type before the call. */
typedef HANDLE_T(CALL *CreateCOM_t)(void);
typedef int32_t(CALL *FreeCOM_t)(HANDLE_T *);
typedef int32_t(CALL *SetBaudRate_t)(HANDLE_T, uint16_t);
typedef int32_t(CALL *GetBaudRate_t)(HANDLE_T, uint16_t *);
typedef int32_t(CALL *SetTimeout_t)(HANDLE_T, uint16_t);
typedef int32_t(CALL *GetTimeout_t)(HANDLE_T, uint16_t *);
typedef int32_t(CALL *OpenCOM_t)(HANDLE_T, const char *);
typedef int32_t(CALL *CloseCOM_t)(HANDLE_T);
typedef int32_t(CALL *GetDeviceData_t)(HANDLE_T, uint16_t, uint8_t, uint16_t, double *);
typedef int32_t(CALL *Exchange_t)(HANDLE_T, uint16_t, uint8_t, uint8_t, char **);
typedef int32_t(CALL *ASCIICRCWord_t)(const char *, char **);
typedef int32_t(CALL *ArrayCRCWord_t)(uint8_t *, uint16_t *, uint16_t *);
typedef int32_t(CALL *ArrayCRCByte_t)(const uint8_t *, const uint16_t *, uint8_t *);
typedef int32_t(CALL *CreateRequestParcel_t)(uint16_t, uint8_t, uint8_t, const char *, char **);
typedef int32_t(CALL *AnalysisAnswerParcel_t)(const char *, uint8_t *, char **);
typedef int32_t(CALL *AutoConfigTimeout_t)(HANDLE_T, uint16_t);
typedef int32_t(CALL *TransmitParcel_t)(HANDLE_T, const char *);
typedef int32_t(CALL *ReceiveParcel_t)(HANDLE_T, char **);
typedef int32_t(CALL *TransmitBlock_t)(HANDLE_T, const uint8_t *, uint16_t);
typedef int32_t(CALL *ReceiveBlock_t)(HANDLE_T, uint8_t *, const uint16_t *);
typedef int32_t(CALL *SearchAvailableCOMPorts_t)(HANDLE_T, uint8_t, uint32_t, char **);
/* Shared by ordinals 22 and 26, which take the same arguments. */
typedef int32_t(CALL *ExtractList_t)(const char *, STRING_LIST *);
typedef int32_t(CALL *GetDeviceInfoByType_t)(uint16_t, char **, uint16_t *, uint16_t *, char **);
typedef int32_t(CALL *GetDeviceInfoByName_t)(const char *, uint16_t *, uint16_t *, uint16_t *,
                                             char **);
typedef int32_t(CALL *GetAllDevicesNames_t)(char **);
typedef int32_t(CALL *SearchAvailableDevices_t)(HANDLE_T, uint8_t, uint32_t, uint16_t, uint8_t,
                                                uint8_t, char **);
typedef int32_t(CALL *StopSearchAvailableDevices_t)(HANDLE_T);
typedef int32_t(CALL *ExtractAvailableDevices_t)(const char *, STRING_LIST *, STRING_LIST *);
typedef int32_t(CALL *ConvertDeviceError_t)(const char *);
typedef int32_t(CALL *GetExtendedErrorInfo_t)(uint16_t, int32_t, char **);
typedef int32_t(CALL *Split_t)(const char *, const char *, const char *, char **);
typedef int32_t(CALL *GetName_t)(HANDLE_T, char **);
typedef int32_t(CALL *SetBaudRateAdv_t)(HANDLE_T, uint32_t);
typedef int32_t(CALL *GetBaudRateAdv_t)(HANDLE_T, uint32_t *);

/* The ordinals as the library's documentation numbers them. */
static const char *const kNames[36] = {
    [1] = "EX_CreateCOM",
    [2] = "EX_FreeCOM",
    [3] = "EX_SetBaudRate",
    [4] = "EX_GetBaudRate",
    [5] = "EX_SetTimeout",
    [6] = "EX_GetTimeout",
    [7] = "EX_OpenCOM",
    [8] = "EX_CloseCOM",
    [9] = "EX_GetDeviceData",
    [10] = "EX_Exchange",
    [11] = "EX_ASCIICRCWord",
    [12] = "EX_ArrayCRCWord",
    [13] = "EX_ArrayCRCByte",
    [14] = "EX_CreateRequestParcel",
    [15] = "EX_AnalysisAnswerParcel",
    [16] = "EX_AutoConfigTimeout",
    [17] = "EX_TransmitParcel",
    [18] = "EX_ReceiveParcel",
    [19] = "EX_TransmitBlock",
    [20] = "EX_ReceiveBlock",
    [21] = "EX_SearchAvailableCOMPorts",
    [22] = "EX_ExtractAvailableCOMPorts",
    [23] = "EX_GetDeviceInfoByType",
    [24] = "EX_GetDeviceInfoByName",
    [25] = "EX_GetAllDevicesNames",
    [26] = "EX_ExtractAllDevicesNames",
    [27] = "EX_SearchAvailableDevices",
    [28] = "EX_StopSearchAvailableDevices",
    [29] = "EX_ExtractAvailableDevices",
    [30] = "EX_ConvertDeviceError",
    [31] = "EX_GetExtendedErrorInfo",
    [32] = "EX_Split",
    [33] = "EX_GetName",
    [34] = "EX_SetBaudRateAdv",
    [35] = "EX_GetBaudRateAdv",
};

/* `failures` is also raised directly by the ordinal loop in main, outside Check. */
static int checks, failures;

static void Check(int ok, const char *what, int line) {
  ++checks;
  if (!ok) {
    ++failures;
    printf("FAILED at line %d: %s\n", line, what);
    fflush(stdout);
  }
}
/* The condition's source text is what Check prints on failure. */
#define CHECK(condition) Check((condition) != 0, #condition, __LINE__)

/* A caller's list: up to 8 items of up to 31 characters. */
typedef struct {
  int count;
  char items[8][32];
} ITEMS;

/* Only resets the count; old item text stays but is no longer counted. */
static void CALL ListClear(void *self) { ((ITEMS *)self)->count = 0; }
/* Items past the eighth are dropped, a null item is stored as empty, and snprintf cuts each item
   to 31 characters. */
static void CALL ListAdd(void *self, const char *item) {
  ITEMS *l = (ITEMS *)self;
  if (l->count < 8) {
    snprintf(l->items[l->count], sizeof l->items[0], "%s", item ? item : "");
    ++l->count;
  }
}
/* Splits text into lines on CR, LF or CRLF; for example "a\r\nb" gives the two items "a" and "b".
   Characters past 31 in a line are dropped. */
static void CALL ListSetText(void *self, const char *text) {
  char line[32];
  size_t n = 0;
  ListClear(self);
  for (; text && *text; ++text) {
    if (*text == '\r' || *text == '\n') {
      line[n] = '\0';
      ListAdd(self, line);
      n = 0;
      /* Treats CRLF as one break, so it yields no extra empty item. */
      if (*text == '\r' && text[1] == '\n') ++text;
    } else if (n < sizeof line - 1) {
      line[n++] = *text;
    }
  }
  /* A last line without a break is still added, but an empty tail is not. */
  if (n > 0) {
    line[n] = '\0';
    ListAdd(self, line);
  }
}

/* The DLL writes its text into whatever `out` points to, so most checks read `buffer` after
   passing `&out`. */
static char buffer[65535];
static char *out = buffer;

int main(void) {
  HMODULE dll = LoadLibraryA("linkwire.dll");
  /* Held as the type that every function pointer converts to and back. */
  void (*f[36])(void) = {NULL};
  int n;
  if (!dll) {
    printf("FAILED: linkwire.dll does not load (error %lu)\n", GetLastError());
    return 1;
  }
  /* Looks each ordinal up and requires it to be the same entry point as the documented name; a
     mismatch counts as a failure. */
  for (n = 1; n <= 35; ++n) {
    /* MAKEINTRESOURCEA puts the ordinal in a pointer's low word, which GetProcAddress reads as an
       ordinal rather than a name. */
    f[n] = (void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(n));
    if (!f[n] || f[n] != (void (*)(void))GetProcAddress(dll, kNames[n])) {
      printf("FAILED: ordinal %d is not %s\n", n, kNames[n]);
      ++failures;
    }
  }
  CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(36)) == NULL);
  /* Only undecorated names are exported. The stdcall-decorated form would be `@20`, five 4-byte
     argument slots on x86. */
  CHECK(GetProcAddress(dll, "EX_Exchange@20") == NULL);
  /* No function is called through a pointer that may have the wrong type. */
  if (failures) return 1;

  {
    HANDLE_T h = ((CreateCOM_t)f[1])();
    /* Starts at 9 so a later 0 proves the call wrote it. */
    uint16_t w = 0, channels = 9, aux = 9, type = 9;
    uint32_t d = 0;
    double value = 0;
    uint8_t bytes[16] = {'a', 'b', 'c'}, address = 0, sum = 0;
    uint16_t length = 3, crc = 0;
    /* Const lengths for the exports that take `const uint16_t *`. */
    const uint16_t three = 3, twelve = 12;
    char request[64], answer[64];
    ITEMS items, addresses, answers;
    STRING_LIST list = {&items, ListClear, ListAdd, ListSetText};
    STRING_LIST addressList = {&addresses, ListClear, ListAdd, ListSetText};
    STRING_LIST answerList = {&answers, ListClear, ListAdd, ListSetText};

    CHECK(h != NULL);
    /* The defaults of a fresh handle: 9600 baud, 1000 timeout, name COM1. */
    CHECK(((GetBaudRate_t)f[4])(h, &w) == 0 && w == 9600);
    CHECK(((GetTimeout_t)f[6])(h, &w) == 0 && w == 1000);
    CHECK(((GetBaudRateAdv_t)f[35])(h, &d) == 0 && d == 9600);
    CHECK(((GetName_t)f[33])(h, &out) == 0 && strcmp(buffer, "COM1") == 0);
    CHECK(((SetBaudRateAdv_t)f[34])(h, 38400) == 0);
    CHECK(((GetBaudRateAdv_t)f[35])(h, &d) == 0 && d == 38400);
    CHECK(((SetBaudRate_t)f[3])(h, 38400) == -2); /* the 16-bit setter stops at 19200 */
    CHECK(((SetBaudRate_t)f[3])(h, 9600) == 0);
    CHECK(((SetTimeout_t)f[5])(h, 400) == 0);
    CHECK(((AutoConfigTimeout_t)f[16])(h, 14) == -17);
    CHECK(((AutoConfigTimeout_t)f[16])(h, 0) == 0);
    CHECK(((GetTimeout_t)f[6])(h, &w) == 0 && w == 400);

    CHECK(((OpenCOM_t)f[7])(h, "COM1") == 0);
    /* Cleared so that the strcmp proves Exchange wrote the answer. */
    buffer[0] = '\0';
    CHECK(((Exchange_t)f[10])(h, 0, 1, 0, &out) == 0 && strcmp(buffer, "53") == 0);
    CHECK(((GetDeviceData_t)f[9])(h, 0, 1, 1, &value) == 0 && value > 10 && value < 40);

    CHECK(((ASCIICRCWord_t)f[11])("\xFF:1;0;", &out) == 0 && strcmp(buffer, "50730") == 0);
    CHECK(((ArrayCRCWord_t)f[12])(bytes, &length, &crc) == 0 && crc == 22345 && length == 5);
    CHECK(((ArrayCRCByte_t)f[13])(bytes, &three, &sum) == 0 && sum == 217);

    /* Retargeted so that `request` and `answer` survive the calls that follow. */
    out = request;
    CHECK(((CreateRequestParcel_t)f[14])(0, 1, 0, "", &out) == 0 &&
          strcmp(request, "\xFF:1;0;50730\r") == 0);
    out = answer;
    CHECK(((TransmitParcel_t)f[17])(h, request) == 0);
    CHECK(((ReceiveParcel_t)f[18])(h, &out) == 0 && strcmp(answer, "!1;53;52497\r") == 0);
    out = buffer;
    CHECK(((AnalysisAnswerParcel_t)f[15])(answer, &address, &out) == 0 && address == 1 &&
          strcmp(buffer, "53") == 0);
    /* Zeroed so that the memcmp shows the received bytes. */
    memset(bytes, 0, sizeof bytes);
    /* 12 is the full length of both the request and the reply parcel, CR included, so the raw
       block exchange repeats the parcel exchange. */
    CHECK(((TransmitBlock_t)f[19])(h, (const uint8_t *)request, 12) == 0);
    CHECK(((ReceiveBlock_t)f[20])(h, bytes, &twelve) == 0 &&
          memcmp(bytes, "!1;53;52497\r", 12) == 0);

    CHECK(((SearchAvailableCOMPorts_t)f[21])(h, 0, 0, &out) == 0 &&
          strncmp(buffer, "COM1;", 5) == 0);
    /* Two separated names give two items. */
    CHECK(((ExtractList_t)f[22])("COM1;COM3;", &list) == 0 && items.count == 2 &&
          strcmp(items.items[1], "COM3") == 0);
    /* A null last pointer is accepted. */
    CHECK(((GetDeviceInfoByType_t)f[23])(0, &out, &channels, &aux, NULL) == 0 &&
          strcmp(buffer, "Unknown device") == 0 && channels == 0 && aux == 0);
    CHECK(((GetDeviceInfoByName_t)f[24])("Unknown device", &type, &channels, &aux, NULL) == 0 &&
          type == 0);
    CHECK(((GetAllDevicesNames_t)f[25])(&out) == 0 && strcmp(buffer, "Unknown device;") == 0);
    /* An empty field between separators is kept as an empty item, but the final separator adds
       none, so "A;;B;" gives 3 items. */
    CHECK(((ExtractList_t)f[26])("A;;B;", &list) == 0 && items.count == 3 &&
          strcmp(items.items[2], "B") == 0);

    /* A shorter timeout keeps the device search brief. */
    CHECK(((SetTimeout_t)f[5])(h, 200) == 0);
    /* Each found device comes back as a parenthesised pair of address and answer. */
    CHECK(((SearchAvailableDevices_t)f[27])(h, 0, 0, 0, 1, 2, &out) == 0 &&
          strcmp(buffer, "(1,53)") == 0);
    CHECK(((StopSearchAvailableDevices_t)f[28])(h) == 0);
    /* The pairs are split into two parallel lists: addresses and answers. */
    CHECK(((ExtractAvailableDevices_t)f[29])("(1,53)(5,54)", &addressList, &answerList) == 0 &&
          addresses.count == 2 && strcmp(addresses.items[1], "5") == 0 &&
          strcmp(answers.items[1], "54") == 0);
    /* Device error text becomes a negative code; here "$12" gives -1012. */
    CHECK(((ConvertDeviceError_t)f[30])("$12") == -1012);
    /* "Ошибка при приеме данных из COM-порта" in Windows-1251 */
    CHECK(((GetExtendedErrorInfo_t)f[31])(0, -14, &out) == 0 &&
          strcmp(buffer,
                 "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8 \xEF\xF0\xE8\xE5\xEC\xE5 "
                 "\xE4\xE0\xED\xED\xFB\xF5 \xE8\xE7 COM-\xEF\xEE\xF0\xF2\xE0") == 0);
    /* Each ";" separator is replaced by "\r". */
    CHECK(((Split_t)f[32])("A;B;", ";", "\r", &out) == 0 && strcmp(buffer, "A\rB\r") == 0);

    CHECK(((CloseCOM_t)f[8])(h) == 0);
    /* Closing a closed port returns -10. */
    CHECK(((CloseCOM_t)f[8])(h) == -10);
    /* FreeCOM clears the caller's handle, so the second call gets NULL and returns -99. */
    CHECK(((FreeCOM_t)f[2])(&h) == 0 && h == NULL);
    CHECK(((FreeCOM_t)f[2])(&h) == -99);
  }
  /* Freed only after the last call through `f`. */
  FreeLibrary(dll);
  printf("ordinal_caller: %d checks, %d failed\n", checks, failures);
  return failures != 0;
}
