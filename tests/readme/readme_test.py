#!/usr/bin/env python3
"""Runs the commands that README.md shows and compares their output.

  readme_test.py README BINARY_DIR EXAMPLES_DIR

Every fenced block of the README is one of:

- a transcript: lines "$ COMMAND", each followed by the output it shows
  (standard output and standard error as they interleave). The command is
  run and its output must match, with the time stamps of log lines masked.
- a block of commands (language sh): each line is run and must succeed.
- a block preceded by a marker comment, <!-- readme-test: KIND REASON -->:
    skip        not run; REASON says why (it installs packages, needs the
                network or root)
    background  its one command, without the trailing "&", is started and
                kept running for the blocks after it, and stopped at the
                end; REASON begins with the HOST:PORT it listens on, which
                must accept a connection before the next block runs
Any other block fails the test, so that no command goes unchecked by
accident.

Commands run in a scratch folder holding "build" (a link to BINARY_DIR) and
"examples" (a link to EXAMPLES_DIR), with BINARY_DIR first in PATH, so both
"./build/varquil" and "varquil" name the binary under test. The colour and
trust-store variables of the caller's environment are dropped.
"""

import difflib
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

COMMAND_TIMEOUT = 60
SERVER_START_TIMEOUT = 10
MARKER = re.compile(r"^<!--\s*readme-test:\s*(\w+)\s*(.*?)\s*-->\s*$")
FENCE = re.compile(r"^```(\S*)\s*$")
# A log line begins with the local date and time.
TIME_STAMP = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", re.M)


class Block:
    def __init__(self, line, language, lines, marker):
        self.line = line  # 1-based line of the opening fence
        self.language = language
        self.lines = lines
        self.marker = marker  # (kind, reason) or None

    def where(self):
        return f"README.md:{self.line}"


def read_blocks(path):
    blocks = []
    marker = None
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        found = MARKER.match(line)
        fence = FENCE.match(line)
        if found:
            marker = (found.group(1), found.group(2))
        elif fence:
            start = i
            i += 1
            body = []
            while i < len(lines) and lines[i] != "```":
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise SystemExit(f"README.md:{start + 1}: unclosed fence")
            blocks.append(Block(start + 1, fence.group(1), body, marker))
            marker = None
        elif line.strip():
            # A marker belongs to the block right after it (blank lines
            # between are allowed), never to one further down.
            marker = None
        i += 1
    return blocks


def mask(text):
    return TIME_STAMP.sub("YYYY/MM/DD hh:mm:ss ", text)


def environment(binary_dir):
    env = {
        key: value
        for key, value in os.environ.items()
        if key
        not in (
            "NO_COLOR",
            "FORCE_COLOR",
            "SSL_CERT_FILE",
            "SSL_CERT_DIR",
            "HTTP_PROXY",
            "http_proxy",
            "HTTPS_PROXY",
            "https_proxy",
            "NO_PROXY",
            "no_proxy",
            "REQUEST_METHOD",
        )
    }
    # Debian's python3 before any shim on PATH.
    env["PATH"] = f"{binary_dir}:/usr/bin:/bin:{env.get('PATH', '')}"
    return env


def run(command, cwd, env):
    done = subprocess.run(
        ["bash", "-o", "pipefail", "-c", command],
        cwd=cwd,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        timeout=COMMAND_TIMEOUT,
    )
    return done.returncode, done.stdout.decode("utf-8", "replace")


def transcript(block):
    """The (command, expected output) pairs of a transcript block."""
    pairs = []
    for line in block.lines:
        if line.startswith("$ "):
            pairs.append((line[2:], []))
        elif pairs:
            pairs[-1][1].append(line)
        else:
            raise ValueError(f"{block.where()}: output before the first command")
    return [(command, "\n".join(out) + "\n" if out else "") for command, out in pairs]


def wait_for_port(address, server):
    host, port = address.rsplit(":", 1)
    deadline = time.monotonic() + SERVER_START_TIMEOUT
    while time.monotonic() < deadline:
        if server.poll() is not None:
            return False
        try:
            with socket.create_connection((host, int(port)), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def check_blocks(blocks, cwd, env, servers):
    failures = []
    checked = 0
    for block in blocks:
        kind, reason = block.marker or (None, "")
        if kind == "skip":
            if not reason:
                failures.append(f"{block.where()}: marker '{kind}' without a reason")
            continue
        if kind == "background":
            commands = [line for line in block.lines if line.strip()]
            address = reason.split()[0] if reason else ""
            if len(commands) != 1 or not commands[0].rstrip().endswith("&"):
                failures.append(f"{block.where()}: a background block holds one command ending in '&'")
                continue
            command = commands[0].rstrip()[:-1].strip()
            server = subprocess.Popen(
                ["bash", "-c", "exec " + command],
                cwd=cwd,
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                start_new_session=True,
            )
            servers.append(server)
            if not wait_for_port(address, server):
                failures.append(f"{block.where()}: {command!r} did not accept on {address!r}")
            checked += 1
            continue
        if kind is not None:
            failures.append(f"{block.where()}: unknown marker '{kind}'")
            continue

        first = next((line for line in block.lines if line.strip()), "")
        if first.startswith("$ "):
            for command, expected in transcript(block):
                status, output = run(command, cwd, env)
                checked += 1
                if mask(output) != mask(expected):
                    diff = difflib.unified_diff(
                        mask(expected).splitlines(keepends=True),
                        mask(output).splitlines(keepends=True),
                        "shown in README.md",
                        "actual output",
                    )
                    failures.append(
                        f"{block.where()}: output of {command!r} (status {status}) differs:\n"
                        + "".join(diff)
                    )
        elif block.language in ("sh", "bash", "shell"):
            for command in block.lines:
                if not command.strip():
                    continue
                status, output = run(command, cwd, env)
                checked += 1
                if status != 0:
                    failures.append(f"{block.where()}: {command!r} failed with status {status}:\n{output}")
        else:
            failures.append(
                f"{block.where()}: neither commands nor a transcript, and no readme-test marker"
            )
    return checked, failures


def main():
    readme, binary_dir, examples_dir = sys.argv[1:4]
    blocks = read_blocks(readme)
    servers = []
    with tempfile.TemporaryDirectory(prefix="readme-test-") as cwd:
        os.symlink(os.path.abspath(binary_dir), os.path.join(cwd, "build"))
        os.symlink(os.path.abspath(examples_dir), os.path.join(cwd, "examples"))
        env = environment(os.path.abspath(binary_dir))
        env["HOME"] = cwd
        try:
            checked, failures = check_blocks(blocks, cwd, env, servers)
        finally:
            for server in servers:
                if server.poll() is None:
                    os.killpg(server.pid, signal.SIGTERM)
                try:
                    server.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(server.pid, signal.SIGKILL)
                    server.wait()
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{checked} README commands run, {len(failures)} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
