// The exception classes of the toolkit. Every failure of the library and the
// program is one of these, carrying the exact message the user will see.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

#define PALETTRA_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {                   \
   public:                                     \
    using Base::Base;                          \
  }

PALETTRA_DECLARE_EXCEPTION(EOutOfResources, Exception);
PALETTRA_DECLARE_EXCEPTION(EOutOfMemory, Exception);
PALETTRA_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
PALETTRA_DECLARE_EXCEPTION(EInvalidOperation, Exception);
PALETTRA_DECLARE_EXCEPTION(EConvertError, Exception);
// A stream failure. Its message is the toolkit's own text; the system's error
// number behind it (0 when there is none) travels beside the message, so a
// program that reports the failure can add the system's reason.
class EStreamError : public Exception {
 public:
  explicit EStreamError(std::string message, int SystemError = 0)
      : Exception(std::move(message)), FSystemError(SystemError) {}
  int SystemError() const noexcept { return FSystemError; }

 private:
  int FSystemError;
};

PALETTRA_DECLARE_EXCEPTION(EReadError, EStreamError);
PALETTRA_DECLARE_EXCEPTION(EWriteError, EStreamError);
PALETTRA_DECLARE_EXCEPTION(EFOpenError, EStreamError);
PALETTRA_DECLARE_EXCEPTION(EFCreateError, EStreamError);

// Messages the toolkit itself produces.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
