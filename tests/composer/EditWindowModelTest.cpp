/*
 * Drives the editor model through its public calls, with fakes in place of the window, the message
 * boxes and the news connection. A test opens a request, changes fields, toggles or text, then
 * checks, saves, sends or closes. It judges the result by the model's fields, the boxes shown and
 * the folders read back from a temporary directory. The fixture fills global settings and lists
 * that the model reads, so they are set before a model opens and cleared after the test. Where a
 * finished send is needed, the poster's events are passed in by hand.
 */
#include "composer/ComposeRequest.h"
#include "composer/EditWindowModel.h"
#include "frame/Configuration.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Plays a user who accepts each picker: it returns 1 and hands back PickAnswer, which is empty
// unless a test sets it. Only the follow-up picker is counted, since a test needs to know how
// often it was opened.
struct TFakeEditHost : IEditWindowHost {
    int Closes = 0;
    int FollowupPicks = 0;
    std::string PickAnswer;
    void TextReplaced() override {}
    void StateChanged() override {}
    int PickFollowupTo(const std::string&, const std::string&, std::string& result) override
    {
        ++FollowupPicks;
        result = PickAnswer;
        return 1;
    }
    int PickNewsgroups(const std::string&, std::string& result) override
    {
        result = PickAnswer;
        return 1;
    }
    void PostClose() override { ++Closes; }
};

// Offers no profile and throws when a news connection is asked for. AcquireNNTP returns a
// reference, so it has no null to give back.
struct TNoPosterHost : IPosterHost {
    TProfile* FindProfile(std::string_view) override { return nullptr; }
    TProfile* FirstProfile() override { return nullptr; }
    TNNTP& AcquireNNTP(TProfile&) override { throw std::logic_error("no news here"); }
};

class EditWindowModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary directory belongs to the fixture, and the framework makes a new fixture
        // for each test. Folders therefore start empty, which the tests that count outbox entries
        // rely on.
        DataDir = dir_.Path();
        ::mkdir((DataDir + "folders").c_str(), 0700);
        ResetFolderList();
        // Settings is global, so the values that the expectations depend on are set again for each
        // test. The limit of 60 is what the rows with 61 and 60 quoted lines probe.
        Settings.WrapColumn = 76;
        Settings.WarnBadWrap = true;
        Settings.WarnExcessiveQuote = 60;
        Settings.FollowupPrompt = 3;
        Settings.AutoRewrap = false;
        Settings.KeepCopies = true;
        Settings.CutSize = 5000;
        Settings.NewsAttrib = "%a wrote in %g:";
        Settings.MailAttrib = "%a mailed:";
        Settings.ForwAttrib = "From %e:";
        // The first capture is an optional star, the third the name and the last the value, which
        // may be absent. "*X-Extra: abc" and "X-Extra:" therefore both match, and refusing them as
        // manual headers takes more than a match. "not a header" has no colon and does not match.
        pattern_.Compile("^(\\*?)(([a-zA-Z][a-zA-Z0-9\\.-]+):(\\s+(.+))?)$");
        CustomHeaderPattern = &pattern_;
        sig_.Compile("^\\-\\-\\s$");
        SigDashRegex = &sig_;
        auto p = std::make_unique<TProfile>();
        p->Alias = "srv";
        p->Host = "127.0.0.1";
        p->ID.IDName = "<Default>";
        p->ID.Name = "Ann Example";
        p->ID.Email = "ann@example.org";
        p->ID.PublicEmail = "ann@example.org";
        dir_.Write("ann.sig", "Ann\r\n");
        p->ID.SigFile = "ann.sig";
        // Kept as a plain pointer before ownership moves into ProfileList. It is valid until
        // TearDown clears that list.
        profile_ = p.get();
        ProfileList.emplace_back("srv", std::move(p));
        // The one configured custom header. It is entry 0 of the model's custom headers, and its
        // name is refused as a manual header.
        auto h = std::make_unique<THeader>();
        h->Name = "X-Face";
        h->Value = "face";
        CustomHeaderList.emplace_back("X-Face", std::move(h));
    }
    void TearDown() override
    {
        ProfileList.clear();
        CustomHeaderList.clear();
        // Both globals point at members of this fixture. They are reset here because the members
        // are gone once the fixture is destroyed, and the next test has its own.
        CustomHeaderPattern = nullptr;
        SigDashRegex = nullptr;
        FolderList.clear();
    }
    std::unique_ptr<TEditWindowModel> Make()
    {
        return std::make_unique<TEditWindowModel>(host_, posterHost_);
    }
    // Opens an answer the way the reader would: an index record plus the raw article. The record
    // holds just a date, so the subject, sender and references that the tests expect come from the
    // article text.
    std::unique_ptr<TEditWindowModel> Reply(TPostingAction action, const std::string& article)
    {
        TArticle a;
        a.Date = 36000;
        auto m = Make();
        m->Open(MakeComposeRequest(action, profile_, a, article, "dovra.test"));
        return m;
    }
    // A post ready to pass every check.
    std::unique_ptr<TEditWindowModel> ReadyPost()
    {
        auto m = Make();
        TComposeRequest r;
        r.Profile = profile_;
        r.Newsgroups = "dovra.test";
        m->Open(r);
        m->SetField(TEditField::Subject, "Hello");
        // The text goes in front of the signature that Open has put there. It also marks the
        // message as modified, without which the checks would refuse it.
        m->MemoChange("Some text\n" + m->Text);
        return m;
    }
    TArticleList Outbox()
    {
        // Opens the folder anew on each call, so a test sees what has been stored and not what a
        // model still holds. A list fetched before a save or a poster event is out of date and
        // must be fetched again.
        TFolder f(*FolderList[0].second);
        TArticleList list;
        f.LoadIndex(list);
        return list;
    }
    std::string StoredText(const TArticle& a)
    {
        TFolder f(*FolderList[0].second);
        TMemoryStream s;
        f.ReadBody(a, s);
        // Copied into a string of its own, because the stream ends with this function.
        return std::string(s.Bytes());
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TFakeEditHost host_;
    TNoPosterHost posterHost_;
    TPerlre pattern_{true, 0};
    TPerlre sig_{true, 0};
    TProfile* profile_ = nullptr;
};

// Each part serves an expectation: the TAB becomes five spaces, the signature must not be quoted,
// and the old reference must come before the article's own Message-ID. "Bob" directly before a
// line break occurs only in the signature, so the search for it is a reliable sign of whether the
// signature was taken over.
const char* const kArticle = "From: Bob Poster <bob@example.net>\r\n"
                             "Newsgroups: dovra.test,dovra.other\r\n"
                             "Subject: Question\r\n"
                             "Message-ID: <q1@example.net>\r\n"
                             "References: <r0@example.net>\r\n"
                             "\r\n"
                             "Line one\r\n"
                             "\tTabbed\r\n"
                             "-- \r\n"
                             "Bob\r\n";

} // namespace

TEST_F(EditWindowModelTest, NewPostSetsUpGroupsSignatureAndToggles)
{
    auto m = Make();
    TComposeRequest r;
    r.Profile = profile_;
    r.Newsgroups = "a.b,c.d,e.f";
    m->Open(r);
    EXPECT_EQ(m->Caption, "Post to: a.b,c.d,e.f");
    EXPECT_TRUE(m->GroupsDown);
    EXPECT_FALSE(m->MailToDown);
    EXPECT_TRUE(m->SendEnabled());
    EXPECT_EQ(m->Text, "\n-- \nAnn\n");
    EXPECT_TRUE(m->SigAdded);
    // The signature was added by Open and does not count as an edit. A new post closed untouched
    // has nothing to save.
    EXPECT_FALSE(m->Modified);
    EXPECT_EQ(m->Name, "Ann Example");
    // Groups was the only destination switched on, so nothing is left to send to.
    m->SetToggle(TEditToggle::Groups, false);
    EXPECT_FALSE(m->SendEnabled());
}

TEST_F(EditWindowModelTest, AnswersQuoteAttributeAndSetToggles)
{
    Settings.WrapColumn = 76;
    struct Case {
        TPostingAction action;
        std::string caption, subject, to, start;
        bool groups, mail;
        std::string references;
    };
    // A follow-up or a mail appends the article's Message-ID to the references. A supersede keeps
    // the old list alone, because it takes the article's place and does not answer it; the
    // Message-ID goes into the Supersedes header instead.
    const Case cases[] = {
        {TPostingAction::FollowUp, "FollowUp to: Question", "Re: Question", "bob@example.net (Bob Poster)",
         "Bob Poster wrote in dovra.test:\n\n>Line one\n>     Tabbed\n\n\n-- \nAnn\n", true, false, "<r0@example.net> <q1@example.net>"},
        {TPostingAction::FollowUpMail, "FollowUp to: Question", "Re: Question", "bob@example.net (Bob Poster)",
         "[posted and mailed]\n\nBob Poster wrote in dovra.test:\n\n>Line one\n", true, true, "<r0@example.net> <q1@example.net>"},
        {TPostingAction::Mail, "Reply to: Question", "Re: Question", "bob@example.net (Bob Poster)",
         "Bob Poster mailed:\n\n>Line one\n", false, true, "<r0@example.net> <q1@example.net>"},
        {TPostingAction::Supersede, "Supersede: Question", "Question", "", "Line one\n     Tabbed\n", true, false,
         "<r0@example.net>"},
        {TPostingAction::Forward, "Forwarding: Question", "FORW: Question", "",
         "From bob@example.net:\n\n== BEGIN forwarded message ==\n\n\n\nLine one\n", false, true, "<r0@example.net> <q1@example.net>"},
    };
    for (const Case& c : cases) {
        auto m = Reply(c.action, kArticle);
        EXPECT_EQ(m->Caption, c.caption);
        EXPECT_EQ(m->Subject, c.subject) << c.caption;
        EXPECT_EQ(m->To, c.to) << c.caption;
        // Only the beginning is compared, so a row can stop before the signature or before text it
        // does not care about.
        EXPECT_EQ(m->Text.substr(0, c.start.size()), c.start) << c.caption;
        EXPECT_EQ(m->GroupsDown, c.groups) << c.caption;
        EXPECT_EQ(m->MailToDown, c.mail) << c.caption;
        EXPECT_EQ(m->References, c.references) << c.caption;
        // True for a row that must have dropped the signature. A forward carries the article
        // whole, so there it must be found.
        EXPECT_EQ(m->Text.find("Bob\n") == std::string::npos, c.action != TPostingAction::Forward) << c.caption;
        // A forward counts as modified from the start, so it can be sent without a further edit.
        // The other actions need one.
        EXPECT_EQ(m->Modified, c.action == TPostingAction::Forward) << c.caption;
    }
    auto s = Reply(TPostingAction::Supersede, kArticle);
    ASSERT_FALSE(s->CustomHeaders.empty());
    // The header is added after the configured ones, so it is looked for at the back. It is
    // read-only because it names the article being replaced.
    EXPECT_EQ(s->CustomHeaders.back().Name, "Supersedes");
    EXPECT_EQ(s->CustomHeaders.back().Value, "<q1@example.net>");
    EXPECT_TRUE(s->CustomHeaders.back().ReadOnly);
}

TEST_F(EditWindowModelTest, SubjectsAndFollowupToPoster)
{
    // An existing "re:" is kept in its own spelling and gets no second prefix. "Reply" begins with
    // the same letters but lacks the colon, so it does get one.
    for (auto [subject, expect] : {std::pair{"re:hello", "re:hello"}, {"Reply", "Re: Reply"}}) {
        std::string art = std::string("From: b@x.org\r\nSubject: ") + subject + "\r\nNewsgroups: a.b\r\n\r\nx\r\n";
        EXPECT_EQ(Reply(TPostingAction::FollowUp, art)->Subject, expect);
    }
    // The value "Poster" is recognised whatever its case. The OK answer must be in place before
    // Open, which shows the box, and it turns the follow-up into a mail reply.
    boxes_.Answers = {mrOk};
    auto m = Reply(TPostingAction::FollowUp,
                   "From: b@x.org\r\nSubject: s\r\nNewsgroups: a.b\r\nFollowup-To: Poster\r\n\r\nx\r\n");
    EXPECT_FALSE(m->GroupsDown);
    EXPECT_TRUE(m->MailToDown);
    ASSERT_EQ(boxes_.Dialogs().size(), 1u);
    EXPECT_EQ(m->Caption, "Reply to: s");
}

TEST_F(EditWindowModelTest, ChecksStopAtTheFirstFailure)
{
    struct Case {
        const char* name;
        std::function<void(TEditWindowModel&)> change;
        std::string error; // empty: passes
    };
    // Each row spoils a post that would pass, so the first error shown belongs to that change. An
    // empty error means that the change must be accepted.
    const Case cases[] = {
        {"ready", [](TEditWindowModel&) {}, ""},
        {"unchanged", [](TEditWindowModel& m) { m.ClearModified(); }, "You did not make any change to your message"},
        {"blank", [](TEditWindowModel& m) { m.MemoChange(""); }, "Your message is blank!"},
        {"no subject", [](TEditWindowModel& m) { m.SetField(TEditField::Subject, "  "); }, "Subject is blank"},
        {"no toggle", [](TEditWindowModel& m) { m.SetToggle(TEditToggle::Groups, false); },
         "You need to either post to newgroup or reply by mail"},
        {"two addresses",
         [](TEditWindowModel& m) {
             m.SetToggle(TEditToggle::MailTo, true);
             m.SetField(TEditField::To, "a@b.org, c@d.org");
         },
         "Sorry, this program cannot mail to multiple addresses"},
        {"a comma in the name is no second address",
         [](TEditWindowModel& m) {
             // The second part of this address is a name in brackets. A check that merely counted
             // commas would take it for two addresses.
             m.SetToggle(TEditToggle::MailTo, true);
             m.SetField(TEditField::To, "b@x.org (Smith, Bob)");
         },
         ""},
        {"invalid To",
         [](TEditWindowModel& m) {
             m.SetToggle(TEditToggle::MailTo, true);
             m.SetField(TEditField::To, "a@b.invalid");
         },
         "Missing or invalid To email"},
        {"invalid private",
         [](TEditWindowModel& m) {
             // Mail is switched on with a good To address, so that the check on To passes and the
             // one on the private address is reached.
             m.SetToggle(TEditToggle::MailTo, true);
             m.SetField(TEditField::To, "a@b.org");
             m.SetField(TEditField::EMail, "me@x.invalid");
         },
         "Missing or invalid private email"},
        {"public may be .invalid", [](TEditWindowModel& m) { m.SetField(TEditField::PubEMail, "me@x.invalid"); }, ""},
        {"public must be a word", [](TEditWindowModel& m) { m.SetField(TEditField::PubEMail, "me at x"); },
         "Missing or invalid public email"},
        {"eleven groups", [](TEditWindowModel& m) { m.SetField(TEditField::Groups, "a,b,c,d,e,f,g,h,i,j,k"); },
         "Sorry, you are not allowed to crosspost to more than 10 groups"},
        {"name brackets", [](TEditWindowModel& m) { m.SetField(TEditField::Name, "Ann <x>"); },
         "Your name may not contain ( ) < >"},
        {"manual header passes", [](TEditWindowModel& m) { m.SetMoreHeaders("X-Extra: abc\n\n"); }, ""},
        {"starred manual header", [](TEditWindowModel& m) { m.SetMoreHeaders("*X-Extra: abc"); },
         "Invalid manual header: *X-Extra: abc"},
        {"manual header without value", [](TEditWindowModel& m) { m.SetMoreHeaders("X-Extra:"); },
         "Invalid manual header: X-Extra:"},
        {"reserved manual header", [](TEditWindowModel& m) { m.SetMoreHeaders("x-id: 1"); },
         "Unsupported, duplicate, or reserved manual header: x-id: 1"},
        {"control is reserved", [](TEditWindowModel& m) { m.SetMoreHeaders("Control: cancel <x@y>"); },
         "Unsupported, duplicate, or reserved manual header: Control: cancel <x@y>"},
        {"configured custom header", [](TEditWindowModel& m) { m.SetMoreHeaders("X-Face: abc"); },
         "Unsupported, duplicate, or reserved manual header: X-Face: abc"},
    };
    for (const Case& c : cases) {
        // A new post for each row, so that one row's change cannot cause the next row's error.
        auto m = ReadyPost();
        c.change(*m);
        // Cleared after the change and just before the check, so that boxes from opening the post
        // or from earlier rows are not taken for its errors.
        boxes_.Shown.clear();
        EXPECT_EQ(m->CheckBeforeSend(), c.error.empty()) << c.name;
        auto errors = boxes_.Errors();
        EXPECT_EQ(errors.empty() ? std::string() : errors.front(), c.error) << c.name;
    }
}

TEST_F(EditWindowModelTest, ChecksThatAsk)
{
    {
        // Six groups ask; the answer No returns to the editor. Five pass.
        auto m = ReadyPost();
        m->SetField(TEditField::Groups, "a,b,c,d,e,f");
        m->SetField(TEditField::FollowUp, "a");
        boxes_.Answers = {mrNo};
        EXPECT_FALSE(m->CheckBeforeSend());
        // The same model goes on after the refusal, so answering No must have left it usable.
        m->SetField(TEditField::Groups, "a,b,c,d,e");
        EXPECT_TRUE(m->CheckBeforeSend());
    }
    {
        // An empty text with an attachment passes and divides by nothing.
        auto m = ReadyPost();
        dir_.Write("a.bin", "data");
        ASSERT_TRUE(m->AddAttachment(dir_.File("a.bin")));
        m->MemoChange("");
        EXPECT_TRUE(m->CheckBeforeSend());
    }
    {
        // Badly wrapped quote: asked once; No suppresses the question.
        auto m = ReadyPost();
        // Short unquoted lines after quoted ones look like a quote that was broken by wrapping.
        // Two of the six lines are quoted, about 33 percent, so the question about too much
        // quoting stays out of the way.
        m->MemoChange(">quoted\nshort\n>again\nbad\n\nMy answer is here, long enough.\n");
        // Here No means to go on as it is, so the check passes, while No to the six groups stopped
        // it. A second answer is ready so that a repeated question would be seen in the count.
        boxes_.Answers = {mrNo, mrNo};
        boxes_.Shown.clear();
        EXPECT_TRUE(m->CheckBeforeSend());
        EXPECT_EQ(boxes_.Dialogs().size(), 1u);
    }
    {
        // 61 of 100 lines quoted ask to trim, 60 do not.
        for (auto [quoted, asks] : {std::pair{61, true}, {60, false}}) {
            auto m = ReadyPost();
            std::string text;
            for (int i = 0; i < 100; ++i)
                text += i < quoted ? ">q\n" : "my own words in a long line\n";
            m->MemoChange(text);
            boxes_.Shown.clear();
            boxes_.Answers = {mrYes};
            EXPECT_EQ(m->CheckBeforeSend(), !asks) << quoted;
            EXPECT_EQ(boxes_.Dialogs().size(), asks ? 1u : 0u) << quoted;
        }
    }
}

TEST_F(EditWindowModelTest, FollowupPromptAsksOnceForManyGroups)
{
    // Set before Open, because the prompt comes up while the message is being opened. Four groups
    // are above the setting of 3.
    host_.PickAnswer = "a.b";
    auto m = Make();
    TComposeRequest r;
    r.Profile = profile_;
    r.Newsgroups = "a.b,c.d,e.f,g.h";
    m->Open(r);
    EXPECT_EQ(host_.FollowupPicks, 1);
    EXPECT_EQ(m->FollowUp, "a.b");
    EXPECT_FALSE(m->FollowupPromptPending);
}

TEST_F(EditWindowModelTest, SaveForLaterThenEditQueuedRoundTrip)
{
    auto m = Reply(TPostingAction::FollowUpMail, kArticle);
    m->MemoChange(m->Text + "My answer\n");
    m->SetMoreHeaders("X-Extra: 1");
    m->CustomHeaderCheckClick(0, true);
    dir_.Write("att.txt", "attached");
    ASSERT_TRUE(m->AddAttachment(dir_.File("att.txt")));
    // Refused: the same name in other letters, a folder, a missing file, a
    // name the stored form's TAB-separated list cannot hold.
    dir_.Write("tab\tname.txt", "x");
    for (const std::string& refused : {dir_.File("ATT.TXT"), dir_.Path(), dir_.File("missing.txt"),
                                       dir_.File("tab\tname.txt"), dir_.File("line\nbreak.txt")})
        EXPECT_FALSE(m->AddAttachment(refused)) << refused;
    // A refused file leaves the list as it was, with the one good attachment.
    EXPECT_EQ(m->Atts.size(), 1u);
    m->bQueueClick();
    EXPECT_EQ(boxes_.Errors(), std::vector<std::string>{});
    EXPECT_EQ(host_.Closes, 1);
    EXPECT_TRUE(m->Saved);
    EXPECT_FALSE(m->Modified);
    EXPECT_TRUE(m->FormCloseQuery()); // no question after a save
    auto box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    // The stored group list starts with the profile's alias and a colon. On reopening, the alias
    // is split off again and Groups holds the names alone.
    EXPECT_EQ(box[0]->Newsgroups(), "srv:dovra.test,dovra.other");
    // The two flags follow the toggles of the message, here both on, and set them again when the
    // message is reopened.
    EXPECT_TRUE(box[0]->HasFlag(afMail));
    EXPECT_TRUE(box[0]->HasFlag(afPost));

    // Opened again: the same message, and saving it replaces the old copy.
    bool reloaded = false;
    TComposeRequest q = MakeEditQueuedRequest(*box[0], StoredText(*box[0]), *FolderList[0].second);
    // Writes to reloaded by reference. The variable is declared before the model, so it outlives
    // it.
    q.QueuedMessageSaved = [&](const TArticle&, bool reload) { reloaded = reload; };
    auto e = Make();
    e->Open(q);
    EXPECT_EQ(e->Subject, "Re: Question");
    EXPECT_EQ(e->Groups, "dovra.test,dovra.other");
    EXPECT_EQ(e->To, "bob@example.net (Bob Poster)");
    EXPECT_EQ(e->References, "<r0@example.net> <q1@example.net>");
    // Equal to the last character: reopening must not add a second signature or a second "[posted
    // and mailed]" line.
    EXPECT_EQ(e->Text, m->Text);
    EXPECT_EQ(e->MoreHeaders, std::vector<std::string>{"X-Extra: 1"});
    EXPECT_TRUE(e->CustomHeaders[0].On);
    ASSERT_EQ(e->Atts.size(), 1u);
    EXPECT_EQ(e->Atts[0].FileName, dir_.File("att.txt"));
    EXPECT_TRUE(e->MailToDown);
    EXPECT_TRUE(e->GroupsDown);
    // A reopened message counts as modified at once, so it can be sent or saved without an edit.
    EXPECT_TRUE(e->Modified);
    e->bQueueClick();
    e->FormClose();
    EXPECT_TRUE(reloaded);
    box = Outbox();
    ASSERT_EQ(box.size(), 1u); // the old copy is deleted
}

TEST_F(EditWindowModelTest, PosterMarksAreSavedAtOnceForAQueuedMessage)
{
    auto m = ReadyPost();
    m->SetToggle(TEditToggle::MailTo, true);
    m->SetField(TEditField::To, "bob@example.net");
    m->bQueueClick();
    auto box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    auto e = Make();
    e->Open(MakeEditQueuedRequest(*box[0], StoredText(*box[0]), *FolderList[0].second));
    // The message is stored first, then the events are given to the model directly, in the order
    // of a send: mail done, then everything done. The outbox is read after each, which shows that
    // the mailed mark was written before the post had finished.
    e->WriteStoredMessage(-1);
    e->PosterStatus(e->Poster(), peMailDone, "Mailed", 0);
    EXPECT_TRUE(e->Mailed);
    box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_TRUE(box[0]->HasFlag(afMailed));
    e->PosterStatus(e->Poster(), peDone, "Done", 0);
    box = Outbox();
    EXPECT_TRUE(box[0]->HasFlag(afPosted));
    // One close came from queueing the first model, the other from the final event in the second.
    EXPECT_EQ(host_.Closes, 2);
    // Closing after the send keeps a copy in the sent folder.
    EXPECT_TRUE(e->FormCloseQuery());
    // The second entry of FolderList is read as the sent folder. The copy carries both marks, as
    // the message went out both ways; KeepCopies is switched on in the fixture.
    TFolder sent(*FolderList[1].second);
    TArticleList list;
    sent.LoadIndex(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]->HasFlag(afPosted));
    EXPECT_TRUE(list[0]->HasFlag(afMailed));
}

TEST_F(EditWindowModelTest, ClosingAnUnsentMessage)
{
    {
        auto m = ReadyPost();
        // Cancel keeps the window and the edit, so the second query asks again. No then lets it
        // close and stores nothing.
        boxes_.Answers = {mrCancel};
        EXPECT_FALSE(m->FormCloseQuery());
        boxes_.Answers = {mrNo};
        EXPECT_TRUE(m->FormCloseQuery());
        EXPECT_TRUE(Outbox().empty());
    }
    {
        // Yes saves without the checks on the text: an empty subject is kept.
        auto m = ReadyPost();
        m->SetField(TEditField::Subject, "");
        boxes_.Answers = {mrYes};
        EXPECT_TRUE(m->FormCloseQuery());
        EXPECT_EQ(Outbox().size(), 1u);
    }
    {
        // A manual header that would break the stored form keeps the window open.
        auto m = ReadyPost();
        // The line has no colon, so it could not be read back as a header. Yes must then not close
        // the window, or the text would be lost.
        m->SetMoreHeaders("not a header");
        boxes_.Answers = {mrYes};
        EXPECT_FALSE(m->FormCloseQuery());
    }
}

TEST_F(EditWindowModelTest, MissingAttachmentStopsTheSend)
{
    auto m = ReadyPost();
    dir_.Write("gone.bin", "x");
    ASSERT_TRUE(m->AddAttachment(dir_.File("gone.bin")));
    // Removed after it was attached, so the failure can only be found when sending reads the file.
    // The poster must not have started by then.
    std::remove(dir_.File("gone.bin").c_str());
    m->bSendClick();
    EXPECT_FALSE(m->Busy());
    ASSERT_EQ(boxes_.Errors().size(), 1u);
    EXPECT_NE(boxes_.Errors()[0].find("cannot be read"), std::string::npos);
}

TEST_F(EditWindowModelTest, ReformatKeepsModifiedAndMarksTheRun)
{
    auto m = ReadyPost();
    m->ClearModified();
    m->MemoChange("> aaa bbb ccc\n");
    // MemoChange has just marked the text as modified. Clearing that first makes the later check
    // show that the reformat alone does not count as an edit.
    m->ClearModified();
    size_t start = 0, end = 0;
    m->bPrettyClick(start, end, true);
    EXPECT_FALSE(m->Modified);
    EXPECT_GT(m->ReformatLength, 0);
}

TEST_F(EditWindowModelTest, LargeFilesAskToGoThroughTheOutbox)
{
    // Two files of 2 MB make 4 MB and ask, while one of 6 MB does not, so the total size alone
    // does not decide.
    const std::string twoMB(2000000, 'x');
    dir_.Write("a.bin", twoMB);
    dir_.Write("b.bin", twoMB);
    dir_.Write("c.bin", twoMB + twoMB + twoMB);
    {
        // Two files of 2 MB: asked; Cancel returns to the editor.
        auto m = ReadyPost();
        ASSERT_TRUE(m->AddAttachment(dir_.File("a.bin")));
        ASSERT_TRUE(m->AddAttachment(dir_.File("b.bin")));
        boxes_.Answers = {mrCancel};
        boxes_.Shown.clear();
        m->bSendClick();
        EXPECT_EQ(boxes_.Dialogs().size(), 1u);
        EXPECT_FALSE(m->Busy());
        // Yes saves to the outbox instead, one entry per file when sent separately.
        m->SetAttachOption(aoSeparately);
        boxes_.Answers = {mrYes};
        m->bSendClick();
        EXPECT_FALSE(m->Busy());
        // The same model is used after Cancel. Sent separately, its two files give two outbox
        // entries, but the window is closed just once, and the cancelled try did not close it.
        EXPECT_EQ(Outbox().size(), 2u);
        EXPECT_EQ(host_.Closes, 1);
    }
    {
        // One file of 6 MB: no question.
        auto m = ReadyPost();
        ASSERT_TRUE(m->AddAttachment(dir_.File("c.bin")));
        boxes_.Shown.clear();
        // With no question to stop it, this click goes on to the send itself. The click on Stop
        // then ends it, so that the model is not destroyed while still busy.
        m->bSendClick();
        EXPECT_TRUE(boxes_.Dialogs().empty());
        m->bStopClick();
        EXPECT_FALSE(m->Busy());
    }
}
