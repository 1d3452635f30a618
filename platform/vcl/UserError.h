#pragma once
// An error with a text for the user beside the one for the log: UserText is
// what a message box shows (Korean, like the rest of the program), what()
// the English reason that goes to the log. Header only, so every stand-in
// library can throw it without linking this folder.
#include <QString>
#include <stdexcept>
#include <string>

namespace platform {

class EUserError : public std::runtime_error {
public:
  EUserError(const QString& AUserText, const QString& ALogText)
      : std::runtime_error(ALogText.toStdString()), UserText(AUserText) {}
  QString UserText;
};

}  // namespace platform
