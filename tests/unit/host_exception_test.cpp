// Host exceptions raised by class name, the translation of C++ exceptions and
// the exception guard around host-string building.
#include "allocation_counter.h"
#include "plugin_test.h"

#include "bridge/exception_guard.h"
#include "bridge/host_exception.h"
#include "bridge/host_string.h"
#include "shell/diagnostics.h"
#include "shell/host_binding.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// A standard exception of kind Base whose description is fixed by the test.
template <typename Base> struct Described : Base {
    // Keeps the pointer and copies nothing, so the text has to outlive the exception. The tests
    // pass string literals, or null for the row that checks a null description.
    explicit Described(const char* text) : text_(text) {}
    // Overrides the description of Base, whose own wording depends on the standard library. It may
    // return null, which the standard exceptions themselves do not do.
    const char* what() const noexcept override { return text_; }
    const char* text_;
};

// Has no standard base class, so a handler for std::exception does not match it and it has to be
// caught as an unknown exception.
struct NotAStandardException {
    int code = 7;
};

class HostExceptionTest : public PluginTest {
  protected:
    // The base class sets up first, then the plug-in is started, and the calls recorded so far are
    // cleared last. The tests compare complete call lists, so a call left over from the start
    // would break them.
    void SetUp() override {
        PluginTest::SetUp();
        startPlugin();
        host().clearCalls();
    }

    // Makes the host's next call of `entry` throw, once.
    void throwOnce(const std::string& entry, std::function<void()> thrower) {
        // The flag is shared because a std::function may be copied together with its captures;
        // with a plain bool, each copy would have its own flag and might throw again. Throwing
        // once matters as the raise that follows calls the same string builder for its message.
        auto thrown = std::make_shared<bool>(false);
        host().config().beforeCall[entry] = [thrown, thrower] {
            if (!*thrown) {
                *thrown = true;
                // Runs after the flag is set, since thrower() leaves by an exception and nothing
                // after it would be executed.
                thrower();
            }
        };
    }

    // Builds a host string while the host's builder throws once; the guard
    // turns what it throws into a host exception and the build gives nil.
    void buildWhileTheHostThrows(std::function<void()> thrower) {
        throwOnce("REALBuildStringWithEncoding", std::move(thrower));
        // Null is the result that CString2RB gives when its build fails. The exception itself must
        // not get this far, or the test would end here.
        EXPECT_EQ(CString2RB("abc", kREALTextEncodingUTF8), nullptr);
    }
};

// Fixes the whole sequence of a raise. The message string is built before the exception object is
// made, both properties are set before the raise, and the object and then the string are unlocked
// after it. The 12 is the length of "Items is nil".
TEST_F(HostExceptionTest, RaiseExceptionCallsTheHostInOrderAndReleasesWhatItMade) {
    raiseException("NilObjectException", "Items is nil");
    EXPECT_EQ(host().calls(),
              (Lines{R"(REALBuildStringWithEncoding("Items is nil", 12, 0x8000100))",
                     R"(PluginNewInstance("NilObjectException"))",
                     R"(REALSetPropValueString(object#1, "Message", string#1))",
                     R"(REALSetPropValueInteger(object#1, "ErrorNumber", 0))",
                     "RuntimeRaiseException(object#1)", "REALUnlockObject(object#1)",
                     "REALUnlockString(string#1)"}));
    // An ASSERT rather than an EXPECT, because the lines below index the first element and must
    // not run on an empty list.
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].className, "NilObjectException");
    EXPECT_EQ(host().raised()[0].message, "Items is nil");
    EXPECT_EQ(host().raised()[0].messageEncoding, kREALTextEncodingUTF8);
    EXPECT_EQ(host().raised()[0].errorNumber, 0);
}

// raiseHostException takes a message that is already a host string. With null there is nothing to
// build and nothing to unlock, but the Message property is still set, to nil.
TEST_F(HostExceptionTest, RaiseHostExceptionStoresANilMessageAndTheErrorNumber) {
    raiseHostException("UnsupportedOperationException", nullptr, 7);
    EXPECT_EQ(host().calls(),
              (Lines{R"(PluginNewInstance("UnsupportedOperationException"))",
                     R"(REALSetPropValueString(object#1, "Message", nil))",
                     R"(REALSetPropValueInteger(object#1, "ErrorNumber", 7))",
                     "RuntimeRaiseException(object#1)", "REALUnlockObject(object#1)"}));
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].message, std::nullopt);
    EXPECT_EQ(host().raised()[0].errorNumber, 7);
}

TEST_F(HostExceptionTest, NullOrEmptyTextGivesANilMessageWithoutABuild) {
    // The cast gives both elements the type const char*; a bare nullptr next to "" would leave the
    // loop without a common element type.
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        const char* row = text != nullptr ? "an empty text" : "a null text";
        // Stands before reset() so that the second round sees what the first one left unreleased.
        // After the reset the numbering starts anew, which is why both rounds expect object#1.
        EXPECT_EQ(host().unreleased(), Lines{});
        host().reset();
        raiseException("NilObjectException", text);
        EXPECT_EQ(host().calls(),
                  (Lines{R"(PluginNewInstance("NilObjectException"))",
                         R"(REALSetPropValueString(object#1, "Message", nil))",
                         R"(REALSetPropValueInteger(object#1, "ErrorNumber", 0))",
                         "RuntimeRaiseException(object#1)", "REALUnlockObject(object#1)"}))
            << row;
        ASSERT_EQ(host().raised().size(), 1u) << row;
        EXPECT_EQ(host().raised()[0].message, std::nullopt) << row;
    }
}

// The class asked for is tried first and RuntimeException second. The message survives the change
// of class.
TEST_F(HostExceptionTest, UnknownClassFallsBackToRuntimeException) {
    raiseException("NoSuchException", "text");
    EXPECT_EQ(host().callsNamed("PluginNewInstance"),
              (Lines{R"(PluginNewInstance("NoSuchException"))",
                     R"(PluginNewInstance("RuntimeException"))"}));
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].className, "RuntimeException");
    EXPECT_EQ(host().raised()[0].message, "text");
}

// With no class left, the requested one and the fallback both fail. The string was built before
// either was tried, so it still has to be unlocked although no object exists.
TEST_F(HostExceptionTest, HostWithoutRuntimeExceptionRaisesNothingAndLeaksNothing) {
    host().config().exceptionClasses.clear();
    raiseException("NilObjectException", "Items is nil");
    EXPECT_EQ(host().calls(),
              (Lines{R"(REALBuildStringWithEncoding("Items is nil", 12, 0x8000100))",
                     R"(PluginNewInstance("NilObjectException"))",
                     R"(PluginNewInstance("RuntimeException"))", "REALUnlockString(string#1)"}));
    EXPECT_TRUE(host().raised().empty());
}

TEST_F(HostExceptionTest, HostWithoutPluginNewInstanceRaisesNothing) {
    // SetUp has already started the plug-in with the full host. The binding is reset so that
    // raiseException meets a host without the entry, not what was found earlier.
    resetHostBinding();
    host().config().missing.insert("PluginNewInstance");
    raiseException("NilObjectException", "Items is nil");
    EXPECT_TRUE(host().raised().empty());
}

// The translation of each kind of standard exception, in table order.
struct TranslationCase {
    const char* description;
    // Called in place of the host's string builder; it has to leave by an exception.
    std::function<void()> thrower;
    const char* hostClass;
    // The complete message, made of the head for this kind of exception and the description. It is
    // a std::string because some rows compute it from the standard library's own wording.
    std::string message;
};

// HostExceptionTest is a plain fixture shared with the TEST_F tests, so the parameter comes in
// through WithParamInterface instead of TestWithParam.
class Translation : public HostExceptionTest,
                    public ::testing::WithParamInterface<TranslationCase> {};

// Sends the exception through the real path: the builder throws, the guard around CString2RB
// catches, and the translation raises. For std::out_of_range("index 7 of 3") the host must see one
// OutOfBoundsException with "C++ reports range error: index 7 of 3".
TEST_P(Translation, RaisesTheMatchingHostException) {
    const TranslationCase& row = GetParam();
    buildWhileTheHostThrows(row.thrower);
    ASSERT_EQ(host().raised().size(), 1u) << row.description;
    EXPECT_EQ(host().raised()[0].className, row.hostClass) << row.description;
    EXPECT_EQ(host().raised()[0].message, row.message) << row.description;
    EXPECT_EQ(host().raised()[0].messageEncoding, kREALTextEncodingUTF8) << row.description;
    EXPECT_EQ(host().raised()[0].errorNumber, 0) << row.description;
    // Translating a standard exception writes no diagnostic line, in contrast to an unnamed
    // exception while debugging is on.
    EXPECT_EQ(lines(), Lines{}) << row.description;
}

// Throws a class derived from E, so a handler for E catches it while what() gives the test's text.
// This is needed for types such as std::bad_alloc and std::bad_cast, which have no standard
// constructor taking a description.
template <typename E> std::function<void()> throwing(const char* description) {
    return [description] { throw Described<E>(description); };
}

// Throws E with the description that the standard library gives it. That text differs between
// libraries, so the rows using it build their expected message with describedBy.
template <typename E> std::function<void()> throwingItself() {
    return [] { throw E(); };
}

// Joins head and description as the translation does for a description that is neither null nor
// empty; in those two cases the head is followed by a full stop instead.
std::string describedBy(const char* head, const std::exception& e) {
    return std::string(head) + ": " + e.what();
}

// The rows depend on the specific types being recognized before their bases. std::out_of_range is
// a std::logic_error and std::range_error a std::runtime_error, yet both are range errors, while
// the two bases get the general head. std::bad_array_new_length derives from std::bad_alloc and
// shares its head. std::bad_typeid derives directly from std::exception, not from std::bad_cast,
// and so counts as general.
INSTANTIATE_TEST_SUITE_P(
    Table, Translation,
    ::testing::Values(
        TranslationCase{"std::out_of_range is a range error",
                        [] { throw std::out_of_range("index 7 of 3"); }, "OutOfBoundsException",
                        "C++ reports range error: index 7 of 3"},
        TranslationCase{"std::range_error is a range error", [] { throw std::range_error("r"); },
                        "OutOfBoundsException", "C++ reports range error: r"},
        TranslationCase{"std::overflow_error is an overflow error",
                        [] { throw std::overflow_error("too big"); }, "OutOfBoundsException",
                        "C++ reports overflow error: too big"},
        TranslationCase{"std::underflow_error is an underflow error",
                        [] { throw std::underflow_error("too small"); }, "OutOfBoundsException",
                        "C++ reports underflow error: too small"},
        TranslationCase{"std::bad_alloc is an allocation failure",
                        throwing<std::bad_alloc>("no room"), "OutOfMemoryException",
                        "Failed to allocate memory: no room"},
        TranslationCase{"std::bad_array_new_length is an allocation failure",
                        throwing<std::bad_array_new_length>("negative length"),
                        "OutOfMemoryException", "Failed to allocate memory: negative length"},
        TranslationCase{"the library's own std::bad_array_new_length is an allocation failure",
                        throwingItself<std::bad_array_new_length>(), "OutOfMemoryException",
                        describedBy("Failed to allocate memory", std::bad_array_new_length())},
        TranslationCase{"an allocation failure without description ends in a full stop",
                        throwing<std::bad_alloc>(""), "OutOfMemoryException",
                        "Failed to allocate memory."},
        TranslationCase{"std::bad_cast is an illegal cast", throwing<std::bad_cast>("cast"),
                        "IllegalCastException", "C++ Illegal Cast Exception: cast"},
        TranslationCase{"a failed dynamic_cast to a reference is an illegal cast",
                        [] {
                            // Binding the temporary to a const reference keeps it alive to the end
                            // of the lambda, so the cast below examines a living object.
                            const std::exception& plain = std::logic_error("x");
                            // The object is a std::logic_error, so the cast fails at run time. A
                            // reference cannot be null, and the failure is therefore reported by
                            // throwing std::bad_cast. The outer cast to void discards the result.
                            static_cast<void>(dynamic_cast<const std::bad_cast&>(plain));
                        },
                        "IllegalCastException",
                        describedBy("C++ Illegal Cast Exception", std::bad_cast())},
        TranslationCase{"a plain std::exception is a general one", throwing<std::exception>("e"),
                        "RuntimeException", "C++ Exception: e"},
        TranslationCase{"std::logic_error is a general one", [] { throw std::logic_error("l"); },
                        "RuntimeException", "C++ Exception: l"},
        TranslationCase{"std::runtime_error without description ends in a full stop",
                        [] { throw std::runtime_error(""); }, "RuntimeException", "C++ Exception."},
        TranslationCase{"a null description ends in a full stop", throwing<std::exception>(nullptr),
                        "RuntimeException", "C++ Exception."},
        TranslationCase{"std::bad_typeid is not a bad cast", throwing<std::bad_typeid>("typeid"),
                        "RuntimeException", "C++ Exception: typeid"}),
    rowName<TranslationCase>);

// The builder is called twice, first for "abc", where it throws, and then for the message of 30
// characters. The failed build made no string, so the message is string#1 and the one string to
// unlock.
TEST_F(HostExceptionTest, TranslatedRaiseCallsTheHostInOrder) {
    buildWhileTheHostThrows([] { throw std::out_of_range("index"); });
    EXPECT_EQ(
        host().calls(),
        (Lines{R"(REALBuildStringWithEncoding("abc", 3, 0x8000100))",
               R"(REALBuildStringWithEncoding("C++ reports range error: index", 30, 0x8000100))",
               R"(PluginNewInstance("OutOfBoundsException"))",
               R"(REALSetPropValueString(object#1, "Message", string#1))",
               R"(REALSetPropValueInteger(object#1, "ErrorNumber", 0))",
               "RuntimeRaiseException(object#1)", "REALUnlockObject(object#1)",
               "REALUnlockString(string#1)"}));
}

// The fallback to RuntimeException also applies to translated exceptions. The head of the message
// still tells that it was a bad cast.
TEST_F(HostExceptionTest, HostWithoutIllegalCastExceptionStillRaisesTheBadCast) {
    host().config().exceptionClasses.erase("IllegalCastException");
    buildWhileTheHostThrows(throwing<std::bad_cast>("cast"));
    EXPECT_EQ(host().callsNamed("PluginNewInstance"),
              (Lines{R"(PluginNewInstance("IllegalCastException"))",
                     R"(PluginNewInstance("RuntimeException"))"}));
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].className, "RuntimeException");
    EXPECT_EQ(host().raised()[0].message, "C++ Illegal Cast Exception: cast");
}

// Neither the matching class nor RuntimeException exists, so the error ends here. CString2RB still
// returns null to its caller as usual.
TEST_F(HostExceptionTest, HostWithoutAnyExceptionClassDropsTheErrorAndLeaksNothing) {
    host().config().exceptionClasses.clear();
    buildWhileTheHostThrows([] { throw std::overflow_error("o"); });
    EXPECT_TRUE(host().raised().empty());
}

struct UnnamedCase {
    const char* description;
    std::function<void()> thrower;
};

// Crosses the kinds of thrown object with the debug setting, since that setting decides whether
// the remark is written while the raise stays the same.
class UnnamedException : public HostExceptionTest,
                         public ::testing::WithParamInterface<std::tuple<UnnamedCase, Debug>> {};

TEST_P(UnnamedException, BecomesARuntimeExceptionWithTheRemarkOnlyWhenDebugOn) {
    const auto& [row, debug] = GetParam();
    setDebugEnabled(isOn(debug) ? 1 : 0);
    // Counts taken after the debug setting is changed and before the throw, so that anything
    // already written or raised is left out of the comparison.
    const std::size_t linesBefore = lines().size();
    const std::size_t raisedBefore = host().raised().size();
    buildWhileTheHostThrows(row.thrower);
    ASSERT_EQ(host().raised().size(), raisedBefore + 1) << row.description;
    EXPECT_EQ(host().raised().back().className, "RuntimeException") << row.description;
    EXPECT_EQ(host().raised().back().message, "Sorry, but there was an unnamed C++ Exception.")
        << row.description;
    // Copied once so that begin() and end() below belong to the same vector even if lines()
    // returns a new one at each call.
    const Lines all = lines();
    // Compares just the lines added by this raise. With debugging off that range must be empty;
    // with it on, it holds exactly the one remark.
    EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end()),
              isOn(debug) ? Lines{"ZQV Debug: Unnamed C++ Exception."} : Lines{})
        << row.description;
}

const UnnamedCase kUnnamedCases[] = {
    {"an int", [] { throw 42; }},
    {"a text", [] { throw "failure"; }},
    {"a struct of the plug-in's own", [] { throw NotAStandardException{}; }},
};

INSTANTIATE_TEST_SUITE_P(Table, UnnamedException,
                         ::testing::Combine(::testing::ValuesIn(kUnnamedCases),
                                            ::testing::ValuesIn(kDebugOffAndOn)),
                         rowAndDebugName<UnnamedCase>);

// The second argument is what the guard returns if the body throws. The first call shows that a
// body returning normally gives its own 5 and raises nothing; the second gives -1 and one host
// exception.
TEST_F(HostExceptionTest, GuardGivesTheNeutralResultOrTheBodysResult) {
    EXPECT_EQ(guardedHostCall([] { return 5; }, -1), 5);
    EXPECT_TRUE(host().raised().empty());
    // The return type is spelled out because a body that merely throws would be deduced as void,
    // which does not go with an int as neutral result.
    EXPECT_EQ(guardedHostCall([]() -> int { throw std::underflow_error("u"); }, -1), -1);
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].message, "C++ reports underflow error: u");
}

TEST_F(HostExceptionTest, BuilderThatAlwaysThrowsRaisesOnceWithANilMessage) {
    // Set directly instead of with throwOnce, so the build of the exception's message fails as
    // well. That second failure must not start another translation: the raise goes on with a nil
    // message. No string was ever made, so none is unlocked.
    host().config().beforeCall["REALBuildStringWithEncoding"] = [] {
        throw std::out_of_range("always");
    };
    EXPECT_EQ(CString2RB("abc", kREALTextEncodingUTF8), nullptr);
    EXPECT_EQ(
        host().calls(),
        (Lines{R"(REALBuildStringWithEncoding("abc", 3, 0x8000100))",
               R"(REALBuildStringWithEncoding("C++ reports range error: always", 31, 0x8000100))",
               R"(PluginNewInstance("OutOfBoundsException"))",
               R"(REALSetPropValueString(object#1, "Message", nil))",
               R"(REALSetPropValueInteger(object#1, "ErrorNumber", 0))",
               "RuntimeRaiseException(object#1)", "REALUnlockObject(object#1)"}));
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].className, "OutOfBoundsException");
    EXPECT_EQ(host().raised()[0].message, std::nullopt);
}

TEST_F(HostExceptionTest, MessageThatCannotBePutTogetherIsRaisedWithTheHeadAlone) {
    // Made before allocations are refused, as it needs a megabyte for its own text.
    const std::out_of_range huge(std::string(1 << 20, 'x'));
    // Refuses requests from 524,288 bytes up. The description has 1,048,576 characters, so joining
    // it to the head fails, while small requests such as those for the head alone still succeed.
    refuseAllocationsFrom(1 << 19);
    translateStandardException(huge);
    // Ends the refusal before the assertions, so that it cannot affect them or later tests.
    refuseAllocationsFrom(0);
    ASSERT_EQ(host().raised().size(), 1u);
    EXPECT_EQ(host().raised()[0].className, "OutOfBoundsException");
    // The head stands alone here, without the full stop that follows it when the description is
    // empty.
    EXPECT_EQ(host().raised()[0].message, "C++ reports range error");
}

// A host call that throws while an exception is raised ends the raise; what
// was made is released and nothing reaches the caller.
struct ThrowingRaiseCase {
    const char* entry;
    // Whether the host has recorded the exception in spite of the throw. It is false in the rows
    // below, as the throw comes before the host carries out the call.
    bool raised;
};

// Builds the sentence for a row from its two fields, as ThrowingRaiseCase has no description of
// its own.
std::string describe(const ThrowingRaiseCase& row) {
    return std::string(row.entry) + " throws during the raise" +
           (row.raised ? ", the exception is raised" : ", nothing is raised");
}

class ThrowingRaise : public HostExceptionTest,
                      public ::testing::WithParamInterface<ThrowingRaiseCase> {};

TEST_P(ThrowingRaise, DropsTheErrorAndReleasesWhatWasMade) {
    const ThrowingRaiseCase& row = GetParam();
    // Throws at each call of the entry, not just once, so a second attempt, such as one with the
    // fallback class, would fail in the same way.
    host().config().beforeCall[row.entry] = [] { throw std::runtime_error("host failed"); };
    // Called without a guard or a try block: an exception that got out of raiseException would
    // fail the test.
    raiseException("NilObjectException", "Items is nil");
    EXPECT_EQ(host().raised().size(), row.raised ? 1u : 0u) << row.entry;
}

// The rows stop the raise at successive stages. When PluginNewInstance throws, just the message
// string exists; from REALSetPropValueString on, the object exists too and both have to be
// released.
INSTANTIATE_TEST_SUITE_P(Table, ThrowingRaise,
                         ::testing::Values(ThrowingRaiseCase{"PluginNewInstance", false},
                                           ThrowingRaiseCase{"REALSetPropValueString", false},
                                           ThrowingRaiseCase{"REALSetPropValueInteger", false},
                                           ThrowingRaiseCase{"RuntimeRaiseException", false}),
                         rowName<ThrowingRaiseCase>);

} // namespace
} // namespace zqvtest
