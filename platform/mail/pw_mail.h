/*
 * pw_mail.h - the user's mail program as the submission program sees it: a message
 * (subject, note, recipients by class, files to attach) handed over for the user to
 * look at and send.
 *
 * The system's client hands the message to xdg-email, which always opens the mail
 * program's composer (so every message is completed and sent by the user there).
 * Tests put a double of their own in its place (set_client).
 *
 * Stands for Simple MAPI of Windows; on Linux it is xdg-email, started with an
 * argument vector.  It runs in tess_url, on a worker thread, when a "mailto:"
 * submission goes to the user's mail program (the preference MAPI_CHECK on).
 *
 * A hand-over answers a pw::Result (pw_result.h).
 */
#ifndef PW_MAIL_H
#define PW_MAIL_H

#include <string>
#include <vector>

#include "pw_result.h"

namespace pw {
namespace mail {

enum RecipientClass : int { kTo = 1, kCc = 2, kBcc = 3 };

struct Recipient {
    int recipientClass = kTo;
    std::string address;
};

struct Attachment {
    std::string path;  // the file
    std::string name;  // the name the mail shows
};

struct Message {
    std::string subject;
    std::string note;
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;
};

class Client {
public:
    virtual ~Client() = default;
    /* Hands message over; dialog: the user completes the mail before it goes (the
     * system's client always shows it).  kCancelled when the user gave the mail up,
     * kDenied when the mail program refused to log on; any other failure's code is the
     * system's error number or the helper's exit status. */
    virtual Result send(const Message &message, bool dialog) = 0;
};

/* The client in use: the one set by set_client, else the system's (xdg-email), or
 * NULL when there is no mail program to hand over to. */
Client *client();
/* Replaces the client (NULL: the system's again).  Not owned. */
void set_client(Client *client);
/* The program the system's client runs (empty: /usr/bin/xdg-email); for tests. */
void set_program(const std::string &path);

/* The xdg-email argument vector for message (without the program): options first,
 * then "--" is not understood by xdg-email, so an address that would read as an
 * option is refused: false with *bad set to it. */
bool xdg_email_arguments(const Message &message, std::vector<std::string> *arguments, std::string *bad);

}  // namespace mail
}  // namespace pw

#endif
