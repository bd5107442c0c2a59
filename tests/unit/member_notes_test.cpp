// The help page's notes: each member's note is the note of the behaviour the
// member's row says it runs (the rows are checked against what each member does
// in classes_test.cpp), and the sentences read as a Xojo user should read them.
#include "classes/member_notes.h"
#include "pasteboard_rows.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zqvtest {
namespace {

// Turns the behaviour a row names into the address of the one note object that describes it. The
// tests compare these addresses, so two notes with equal wording would still count as different.
const BehaviourNote* noteOf(Behaviour behaviour) {
    switch (behaviour) {
    case DefaultResult:
        return &kDefaultResultNote;
    case NoEffect:
        return &kNoEffectNote;
    case EmptyStringArray:
        return &kEmptyStringArrayNote;
    case EmptyObjectArray:
        return &kEmptyObjectArrayNote;
    case ConstructorGuard:
        return &kConstructorGuardNote;
    case ItemsCheck:
        return &kItemsCheckNote;
    case ProviderCheck:
        return &kProviderCheckNote;
    case ProviderRelease:
        return &kProviderReleaseNote;
    }
    // Reached only by a value that none of the cases names. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point out a behaviour added without a
    // note here.
    return nullptr;
}

// The list is built on the first call and kept until the program ends. findNote hands out pointers
// into this vector, so it has to stay const and in place.
const std::vector<member_notes::MemberNote>& notes() {
    static const std::vector<member_notes::MemberNote> all = member_notes::pluginMemberNotes();
    return all;
}

// The three texts together are the key, compared exactly, letter case and spaces included. The
// kind is part of it because "method" and "shared method" are separate tables. The first match
// wins, and no match gives nullptr, which callers must check before they read the note.
const member_notes::MemberNote* findNote(std::string_view className, std::string_view kind,
                                         std::string_view declaration) {
    const auto found = std::find_if(notes().begin(), notes().end(), [&](const auto& note) {
        return note.className == className && note.kind == kind && note.declaration == declaration;
    });
    return found == notes().end() ? nullptr : &*found;
}

class EveryMemberNote : public testing::TestWithParam<MemberCase> {};

TEST_P(EveryMemberNote, IsTheNoteOfTheBehaviourItRuns) {
    const MemberCase& row = GetParam();
    // A row names its table by an enumerator while a note names it by text, so the enumerator is
    // translated first. Whatever is not Table::Methods is looked up as "shared method".
    const member_notes::MemberNote* note = findNote(
        row.className, row.table == Table::Methods ? "method" : "shared method", row.declaration);
    ASSERT_NE(note, nullptr);
    // Compares addresses, not wording: the note must be the very object that noteOf returns for
    // the row's behaviour.
    EXPECT_EQ(note->behaviour, noteOf(row.behaviour));
    // Both sides are truth values, so the test fails in two directions: when a member that can be
    // assigned to lacks the clause about assignment, and when a member that cannot be assigned to
    // has it.
    EXPECT_EQ(note->sentence.find(kNoEffectNote.assigned) != std::string::npos, row.assigns)
        << note->sentence;
    EXPECT_EQ(note->sentence.find('{'), std::string::npos) << note->sentence;
    EXPECT_EQ(note->sentence.back(), '.') << note->sentence;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryMemberNote, ::testing::ValuesIn(kMembers),
                         rowName<MemberCase>);

// Sorts the notes by kind and counts them. A kind other than the four known texts fails in the
// last branch, so a misspelt kind cannot slip through uncounted.
TEST(MemberNotes, EveryPropertyIsKeptWithTheObjectAndEveryEventIsNeverRaised) {
    std::size_t properties = 0;
    std::size_t events = 0;
    for (const member_notes::MemberNote& note : notes()) {
        if (note.kind == "property") {
            EXPECT_EQ(note.behaviour, &kStoredPropertyNote) << note.declaration;
            ++properties;
        } else if (note.kind == "event") {
            EXPECT_EQ(note.behaviour, &kUnraisedEventNote) << note.declaration;
            ++events;
        } else {
            EXPECT_TRUE(note.kind == "method" || note.kind == "shared method") << note.kind;
        }
    }
    EXPECT_EQ(properties, std::size(kProperties));
    EXPECT_EQ(events, 2u);
    // With the first two counts settled, this leaves exactly as many method and shared method
    // notes as kMembers has rows. Together with the lookup of each row above, it shows up a note
    // that belongs to no row.
    EXPECT_EQ(notes().size(), properties + events + std::size(kMembers));
}

// Sentences as the page shows them.
struct SentenceRow {
    // The first three fields are the key handed to findNote; the last is the complete text
    // expected for it.
    const char* className;
    const char* kind;
    const char* declaration;
    const char* sentence;
};

// Joins the same three fields that findNote searches by, so the text identifies a row as exactly
// as the lookup does.
std::string describe(const SentenceRow& row) {
    return std::string(row.className) + " " + row.kind + " " + row.declaration;
}

class MemberSentence : public testing::TestWithParam<SentenceRow> {};

// Compares the whole sentence, where EveryMemberNote looks only at the note's identity and a few
// marks in the text. A change of wording therefore has to be made here too.
TEST_P(MemberSentence, SaysWhatTheMemberDoes) {
    const member_notes::MemberNote* note =
        findNote(GetParam().className, GetParam().kind, GetParam().declaration);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->sentence, GetParam().sentence);
}

// The rows show how one behaviour is worded by result type: an integer result reads "returns 0", a
// string "returns an empty string", an object "returns nil", and a member without a result just
// "Does nothing."
INSTANTIATE_TEST_SUITE_P(
    Table, MemberSentence,
    ::testing::Values(
        SentenceRow{kPasteboard, "method", "changeCount as integer", "Does nothing and returns 0."},
        SentenceRow{kPasteboard, "shared method", "NSFontPboard as string",
                    "Does nothing and returns an empty string."},
        SentenceRow{kPasteboard, "shared method", "generalPasteboard as NSPasteboardZQV",
                    "Does nothing and returns nil."},
        SentenceRow{kPasteboard, "method", "releaseGlobally", "Does nothing."},
        SentenceRow{kPasteboard, "method", "types as string()",
                    "Returns a new, empty array of strings (its last index is -1)."},
        SentenceRow{kPasteboard, "method",
                    "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean",
                    "Raises NilObjectException (\"Items is nil\") when items is nil; returns "
                    "False in every case."},
        SentenceRow{kPasteboard, "method", "Constructor",
                    "Raises UnsupportedOperationException (\"Constructor called too often. "
                    "Object is already initialized.\") when Handle is already set (not 0); "
                    "otherwise does nothing."},
        SentenceRow{kItem, "method", "stringForType(type as string) as string",
                    "Does nothing and returns an empty string; assigning to it is accepted and "
                    "changes nothing."},
        SentenceRow{kItem, "method", "Destructor",
                    "Releases the item's dataProvider, if one was assigned, and sets "
                    "dataProvider to nil."},
        SentenceRow{kItem, "method",
                    "setDataProviderForType(dataProvider as NSPasteboardItemDataProviderZQV, "
                    "types() as string) as boolean",
                    "Raises NilObjectException (\"dataProvider is nil\") when dataProvider is "
                    "nil; returns False in every case and stores nothing."},
        SentenceRow{kItem, "property", "Handle as Integer",
                    "Kept with the object: reading it gives what was last assigned to it, 0 at "
                    "first."},
        SentenceRow{kItem, "property", "dataProvider as NSPasteboardItemDataProviderZQV",
                    "Kept with the object: reading it gives what was last assigned to it, nil "
                    "at first."},
        SentenceRow{kProvider, "event", "Finished(Pasteboard as NSPasteboardZQV)",
                    "Declared for your code to implement; the plug-in never raises it."}),
    rowName<SentenceRow>);

// Returns 1 and so differs from the inert functions, which gives the lookup an address that
// belongs to no described behaviour.
HostInteger countedOne(HostObject) {
    return 1;
}

// Plays the same part for an assignment: its body is empty, but it is not one of the functions the
// lookup knows, and the lookup goes by address.
void assignedSomewhere(HostObject, HostString, HostString) {}

TEST(MemberNotes, CodeThatRunsNoDescribedBehaviourHasNoNote) {
    EXPECT_EQ(member_notes::behaviourNote(codeAddress(countedOne)), nullptr);
    EXPECT_EQ(member_notes::behaviourNote(nullptr), nullptr);
    // The inert behaviours are found for any signature a table can use.
    EXPECT_EQ(member_notes::behaviourNote(codeAddress(defaultResult<HostInteger, HostObject>)),
              &kDefaultResultNote);
    EXPECT_EQ(member_notes::behaviourNote(codeAddress(noEffect<HostObject, HostString>)),
              &kNoEffectNote);

    // Only the name is given; the remaining fields take their defaults, so the record brings no
    // tables of its own.
    const ClassDefinition record = {.name = "SomeZQV"};
    const member_notes::MemberNote counted = member_notes::methodNote(
        "method", record, {.function = codeAddress(countedOne), .declaration = "count as integer"});
    // Unknown code is not an error for methodNote: the result carries a null behaviour and an
    // empty sentence, and a caller can test either.
    EXPECT_EQ(counted.behaviour, nullptr);
    EXPECT_EQ(counted.sentence, "");
    // A getter with a note but an assignment without one has no sentence either.
    const member_notes::MemberNote assigned = member_notes::methodNote(
        "method", record,
        {.function = codeAddress(defaultResult<HostString, HostObject, HostString>),
         .assignFunction = codeAddress(assignedSomewhere),
         .declaration = "textFor(key as string) as string"});
    EXPECT_EQ(assigned.sentence, "");
}

} // namespace
} // namespace zqvtest
