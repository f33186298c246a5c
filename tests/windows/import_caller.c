/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A C program built against linkwire.h and linked with the import library
 * linkwire.lib, as the package tells Windows programs to: a short session
 * with the virtual instrument on COM1. Exit code 0 when every check holds. */
#include <stdio.h>
#include <string.h>

#include "linkwire.h"

static int checks, failures;

static void Check(int ok, const char *what, int line) {
  ++checks;
  if (!ok) {
    ++failures;
    printf("FAILED at line %d: %s\n", line, what);
    fflush(stdout);
  }
}
#define CHECK(condition) Check((condition) != 0, #condition, __LINE__)

static char buffer[LW_TEXT_BUFFER_SIZE];

int main(void) {
  char *out = buffer;
  double value = 0;
  LW_HANDLE h = EX_CreateCOM();
  CHECK(h != NULL);
  CHECK(EX_SetTimeout(h, 500) == LW_OK);
  CHECK(EX_OpenCOM(h, "COM1") == LW_OK);
  CHECK(EX_Exchange(h, 0, 1, 0, &out) == LW_OK && strcmp(buffer, "53") == 0);
  CHECK(EX_GetDeviceData(h, 0, 1, 2, &value) == LW_OK && value > 10 && value < 40);
  /* Channel 3 does not exist: the instrument answers "$5". */
  CHECK(EX_GetDeviceData(h, 0, 1, 3, &value) == LW_E_DEVICE_BASE - 5 && value == 0);
  CHECK(EX_GetExtendedErrorInfo(0, LW_E_DEVICE_BASE - 5, &out) == LW_OK && buffer[0] != '\0');
  CHECK(EX_CloseCOM(h) == LW_OK);
  CHECK(EX_OpenCOM(h, "COM9") == LW_E_PORT_MISSING);
  CHECK(EX_GetName(h, &out) == LW_OK && strcmp(buffer, "COM9") == 0);
  CHECK(EX_FreeCOM(&h) == LW_OK && h == NULL);
  printf("import_caller: %d checks, %d failed\n", checks, failures);
  return failures != 0;
}
