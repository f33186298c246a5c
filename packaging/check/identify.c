/* SPDX-License-Identifier: MIT */
/* A program of another maker built against the installed header and
 * linkwire.pc: it opens COM1 and asks the instrument at address 1 who it
 * is. Prints the answer and exits 0 when it is a VKS-4250 ("53"). */
#include <linkwire.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  char buffer[LW_TEXT_BUFFER_SIZE] = "";
  char* data = buffer;
  LW_HANDLE port = EX_CreateCOM();
  int32_t result = EX_SetBaudRate(port, 9600);
  if (result == LW_OK) result = EX_SetTimeout(port, 1000);
  if (result == LW_OK) result = EX_OpenCOM(port, "COM1");
  if (result == LW_OK) result = EX_Exchange(port, 0, 1, 0, &data);
  EX_CloseCOM(port);
  EX_FreeCOM(&port);
  if (result != LW_OK) {
    fprintf(stderr, "identify failed: %d\n", (int)result);
    return 1;
  }
  printf("model %s\n", buffer);
  return strcmp(buffer, "53") == 0 ? 0 : 1;
}
