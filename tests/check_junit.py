#!/usr/bin/env python3
"""Runs zqvhost with --junit and holds the report, parsed as XML, against the
text report of the same run: a test suite for each mode that ran, a test case
for each lint finding, exercised member and fault case, a failure for each
lint Error, failed member and failed fault case with the text report's line,
a skip with its reason, a start-up that failed (or a library that could not
be loaded) an error.

    check_junit.py [--prefix=P] [--failures=N] -- COMMAND...

COMMAND is zqvhost's command line; --junit FILE is added to it (P before the
file's path, e.g. Z: under Wine). With --failures, the report must hold
exactly N failing test cases.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def section(lines, head, indent):
    """The lines after the first that starts with `head`, while they are
    indented by at least `indent` spaces."""
    for at, line in enumerate(lines):
        if line.startswith(head):
            body = []
            for each in lines[at + 1:]:
                if not each.startswith(" " * indent):
                    break
                body.append(each)
            return line, body
    return None, []


def verdict(case):
    for kind in ("failure", "error", "skipped"):
        element = case.find(kind)
        if element is not None:
            return kind, element.get("message")
    return "passed", None


def main():
    arguments = sys.argv[1:]
    prefix = ""
    expected_failures = None
    while arguments and arguments[0] != "--":
        option, _, value = arguments.pop(0).partition("=")
        if option == "--prefix":
            prefix = value
        elif option == "--failures":
            expected_failures = int(value)
        else:
            fail("unknown option " + option)
    command = arguments[1:]
    scratch = tempfile.mkdtemp()
    report = os.path.join(scratch, "report.xml")
    run = subprocess.run(command[:-1] + ["--junit", prefix + report, command[-1]],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = run.stdout.decode("utf-8", "replace").splitlines()
    print("zqvhost exit status: %d" % run.returncode)
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError) as error:
        fail("the report does not parse: %s" % error)
    finally:
        if os.path.exists(report):
            os.remove(report)
        os.rmdir(scratch)
    if root.tag != "testsuites":
        fail("the root element is %s, not testsuites" % root.tag)
    suites = {suite.get("name"): suite for suite in root.findall("testsuite")}
    options = set(command)
    problems = []

    def expect(condition, message):
        if not condition:
            problems.append(message)

    # Each suite's counts are those of its cases, and the document's theirs.
    totals = dict.fromkeys(("tests", "failures", "errors", "skipped"), 0)
    for name, suite in suites.items():
        cases = suite.findall("testcase")
        kinds = [verdict(case)[0] for case in cases]
        counted = {"tests": len(cases), "failures": kinds.count("failure"),
                   "errors": kinds.count("error"), "skipped": kinds.count("skipped")}
        for key, value in counted.items():
            expect(suite.get(key) == str(value),
                   "suite %s: %s=%s, but it holds %d" % (name, key, suite.get(key), value))
            totals[key] += value
    for key, value in totals.items():
        expect(root.get(key) == str(value),
               "testsuites: %s=%s, but the suites hold %d" % (key, root.get(key), value))

    # Start-up: an error when it failed, with the text report's line, or
    # zqvhost's own line when it could not load the library.
    ended = next((line for line in text if line.startswith("Start-up: REALPluginMain ")), None)
    if run.returncode == 2:
        ended = run.stderr.decode("utf-8", "replace").splitlines()[0]
    start = suites.get("start-up")
    expect(start is not None, "no start-up suite")
    if start is not None:
        kind, message = verdict(start.find("testcase[@name='REALPluginMain']"))
        if ended:
            expect(kind == "error" and message == ended,
                   "start-up failed (%s), the report says %s %r" % (ended, kind, message))
        else:
            expect(kind != "error", "start-up ran, the report has an error")
    wanted = set()
    # A session's heading: "Database CLASS: how it connected".
    sessions = [line for line in text if re.match(r"Database [^ ]+: ", line)]
    if not ended:
        wanted = {mode for mode in ("lint", "exercise", "faults") if "--" + mode in options}
        if "--explore" in options or "--replay" in options:
            wanted.add("explore")
        if sessions:
            wanted.add("database")
    expect(set(suites) == {"start-up"} | wanted,
           "suites %s, for the modes %s" % (sorted(suites), sorted(wanted)))

    def messages(name, kind):
        return [verdict(case)[1] for case in suites[name].findall("testcase")
                if verdict(case)[0] == kind]

    if "lint" in suites:
        summary, body = section(text, "Lint: ", 2)
        match = re.match(r"Lint: \d+ declarations?, (no|\d+) findings?$", summary or "")
        expect(match is not None, "no lint summary in the text report")
        findings = 0 if not match or match.group(1) == "no" else int(match.group(1))
        expect(len(suites["lint"].findall("testcase")) == findings,
               "lint: %d findings in the text, %d test cases" %
               (findings, len(suites["lint"].findall("testcase"))))
        errors = [line.strip() for line in body if line.strip().startswith("Error: ")]
        expect(messages("lint", "failure") == errors,
               "lint failures %s, the text's errors %s" % (messages("lint", "failure"), errors))

    if "exercise" in suites:
        _, body = section(text, "Exercise:", 2)
        members = [line.strip() for line in body
                   if line.startswith("    ") and not line.startswith("      ")]
        cases = suites["exercise"].findall("testcase")
        expect(len(cases) == len(members),
               "exercise: %d members in the text, %d test cases" % (len(members), len(cases)))
        failed = [m for m in members if re.search(r"\[(crashed|hanging|exception escaped)", m)]
        expect(set(failed) <= set(messages("exercise", "failure")),
               "exercise: failed members %s, failures %s" %
               (failed, messages("exercise", "failure")))
        for message in messages("exercise", "failure"):
            expect(message in members, "exercise failure %r is no line of the text" % message)
        skipped = [re.search(r"\[skipped: (.*)\]$", m).group(1) for m in members
                   if re.search(r"\[skipped: (.*)\]$", m)]
        expect(messages("exercise", "skipped") == skipped,
               "exercise: skips %s, the text's %s" % (messages("exercise", "skipped"), skipped))

    if "database" in suites:
        cases = suites["database"].findall("testcase")
        verbs = ("ExecuteSQL|SelectSQL|Prepare|Bind|BindType|Prepared\\.SelectSQL|"
                 "Prepared\\.ExecuteSQL|BeginTransaction|CommitTransaction|"
                 "RollbackTransaction|Tables|TableColumns|TableIndexes|AddRow|RowCount|"
                 "MoveToFirstRow|MoveToLastRow|MoveToPreviousRow|MoveToNextRow|BeforeFirstRow|"
                 "AfterLastRow|EditRow|Column|SaveRow|RemoveRow|Close")
        statements = [line.strip() for line in text
                      if re.match(r"  (line \d+: |reset: )?(%s)( |$)" % verbs, line)]
        expect(len(cases) == len(sessions) + len(statements),
               "database: %d sessions and %d statements in the text, %d test cases" %
               (len(sessions), len(statements), len(cases)))
        # "rejected: ERROR", or the Xojo call that raised it: "X raised a ...: ERROR"
        rejected = ["rejected: " + match.group(2) for match in
                    (re.match(r"    (rejected|\S+ raised an? \w+): (.*)$", line) for line in text)
                    if match]
        failed = [m for m in messages("database", "failure") if ": rejected: " in m]
        expect(len(failed) == len(rejected),
               "database: %d statements rejected in the text, %d failures" %
               (len(rejected), len(failed)))
        for message in failed:
            expect(any(message.endswith(line) for line in rejected),
                   "database failure %r says no rejection of the text" % message)

    if "faults" in suites:
        cases = suites["faults"].findall("testcase")
        summary = next((line for line in text if line.startswith("Faults: ")), "")
        match = re.match(r"Faults: (\d+) members, (\d+) cases, (\d+) failed(, (\d+) skipped)?",
                         summary)
        count, failed = (int(match.group(2)), int(match.group(3))) if match else (0, 0)
        skipped = int(match.group(5)) if match and match.group(5) else 0
        expect(len(messages("faults", "skipped")) == skipped,
               "faults: %d skipped in the text, %d skipped test cases" %
               (skipped, len(messages("faults", "skipped"))))
        expect(match is not None or summary.startswith("Faults: no member"),
               "no fault summary in the text report")
        expect(len(cases) == count, "faults: %d cases in the text, %d test cases" %
               (count, len(cases)))
        _, body = section(text, "Fault failures:", 2)
        lines = [line.strip() for line in body]
        expect(len(lines) == failed, "faults: %d failed, %d failure lines" % (failed, len(lines)))
        expect(messages("faults", "failure") == lines,
               "faults: failures %s, the text's %s" % (messages("faults", "failure"), lines))

    if "explore" in suites:
        # Each way of failing the text names (or the replay's failure) is
        # one failing case, with the text's member and failure.
        found = [re.sub(r"^  Failure \d+: [^,]*, ", "", line) for line in text
                 if re.match(r"  Failure \d+: ", line)]
        found += [line.strip()[len("Sequence: fails, "):] for line in text
                  if line.strip().startswith("Sequence: fails, ")]
        expect(messages("explore", "failure") == found,
               "explore: failures %s, the text's %s" % (messages("explore", "failure"), found))

    failing = sum(1 for suite in suites.values() for case in suite.findall("testcase")
                  if verdict(case)[0] in ("failure", "error"))
    if expected_failures is not None:
        expect(failing == expected_failures,
               "%d failing test cases, %d expected" % (failing, expected_failures))
    expect((failing == 0) == (run.returncode in (0, 3)),
           "%d failing test cases, exit status %d" % (failing, run.returncode))
    for problem in problems:
        print("FAIL: " + problem)
    if problems:
        sys.exit(1)
    print("the report agrees with the text: %d suites, %d test cases, %d failing" %
          (len(suites), sum(len(s.findall("testcase")) for s in suites.values()), failing))


main()
