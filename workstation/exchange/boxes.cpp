#include "boxes.h"

#include "platform/dialogs.h"
#include "shell/main_window.h"

void ShowBox(const QString& text, const QString& title, TBoxIcon icon) {
  static constexpr TMsgIcon icons[] = {TMsgIcon::Information, TMsgIcon::Warning, TMsgIcon::Error,
                                       TMsgIcon::Question};
  MessageBox(MainWindow(), text, title, icons[static_cast<int>(icon)], TMsgButtons::Ok);
}
