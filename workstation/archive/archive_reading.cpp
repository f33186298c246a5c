#include "archive_page.h"

void TArchivePage::ReadArchiveClick() {}
void TArchivePage::StopArchiveReadingClick() {}
