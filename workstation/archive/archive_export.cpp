#include "archive_page.h"

void TArchivePage::ExcelArchiveClick() {}
