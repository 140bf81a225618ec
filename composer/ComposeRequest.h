#pragma once
// The request an articles window hands to IWindowOpener::OpenComposer for
// its posting actions, made from the article's record and text.
#include "frame/WindowOpener.h"

#include <string>
#include <string_view>

class TArticle;

enum class TPostingAction : uint8_t { FollowUp, FollowUpMail, Mail, Forward, Supersede };

// Article: the record; ArticleText: its whole text, header block, empty line
// and body (CR LF or LF). OpenGroup: the group of a newsgroup window, empty
// in a folder window. Selection: the viewer's selected text, empty for the
// whole article; HeadersShown: the viewer shows the header block. A
// Followup-To of "poster" turns a follow-up into a mail reply, after a
// notice when news was asked.
TComposeRequest MakeComposeRequest(TPostingAction Action, TProfile* Profile, const TArticle& Article,
                                   std::string_view ArticleText, std::string_view OpenGroup,
                                   std::string_view Selection = {}, bool HeadersShown = false);

// A queued message opened again for editing.
TComposeRequest MakeEditQueuedRequest(const TArticle& Record, std::string_view StoredText,
                                      const TFolderInfo& Folder);
