#include "archive_page.h"

void TArchivePage::ClearArchiveClick() {}
void TArchivePage::StopArchiveClearingClick() {}
