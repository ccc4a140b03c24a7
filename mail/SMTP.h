#pragma once
// The SMTP client: the message and the connection that sends it.

#include "mail/SMTPConnection.h"
#include "mail/SMTPMessage.h"
