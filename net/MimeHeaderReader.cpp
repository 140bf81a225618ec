/*
 * Runs the one reusable parser over a stored message's header block and copies the values out
 * before the next call resets them; the result is the offset at which the body starts.
 */
#include "net/MimeHeaderReader.h"

size_t TMimeHeaderReader::ReadHeaders(std::string_view Text, TStoredHeaders& Headers)
{
    std::string_view cursor = Text;
    mime_.ParseHeaders(cursor);
    const THeaders& h = mime_.Headers;
    Headers.Subject = h.Subject;
    Headers.FromName = h.FromName;
    Headers.FromAddress = h.FromAddress;
    Headers.ToName = h.ToName;
    Headers.ToAddress = h.ToAddress;
    Headers.MessageId = h.MessageId;
    Headers.Newsgroups = h.Newsgroups;
    Headers.FollowupTo = h.FollowupTo;
    Headers.References = h.References;
    Headers.XID = h.XID;
    Headers.Date = h.Date;
    Headers.Lines = h.Lines;
    Headers.XStatus = h.XStatus;
    return Text.size() - cursor.size();
}
