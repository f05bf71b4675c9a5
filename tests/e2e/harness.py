"""Runs the built zunctl against temporary homes, always inside a private mount namespace with a
temporary file bind-mounted over /etc/hosts. Never the real one."""

import atexit
import functools
import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

ZUNCTL = os.environ.get("ZUNCTL", "")
# What /etc/hosts holds for a call that names no stand-in of its own.
THROWAWAY_HOSTS_TEXT = "# throwaway stand-in for /etc/hosts\n"


@functools.lru_cache(maxsize=None)
def namespaces_available():
    """Why the namespace tests cannot run here, or None when they can."""
    if os.geteuid() != 0:
        return "needs root for unshare -m and mount --bind"
    for tool in ("unshare", "mount", "setpriv"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    probe = subprocess.run(["unshare", "-m", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return "unshare -m is refused here: " + probe.stderr.strip()
    return None


class Result:
    def __init__(self, completed):
        self.code = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    @property
    def value(self):
        assert self.code == 0, f"exit {self.code}: {self.err}"
        return json.loads(self.out)

    @property
    def error(self):
        assert self.code == 1, f"exit {self.code}: {self.out}{self.err}"
        assert self.err.endswith("\n")
        return self.err[:-1]

    def __repr__(self):
        return f"Result(code={self.code}, out={self.out!r}, err={self.err!r})"


class Home:
    """A temporary home directory, owned by `uid` when given."""

    def __init__(self, uid=None, gid=None):
        self.path = tempfile.mkdtemp(prefix="zun-e2e-home-")
        if uid is not None:
            os.chown(self.path, uid, gid)
        self.data_dir = os.path.join(self.path, ".zun")

    def file(self, relative):
        return os.path.join(self.data_dir, relative)

    def read(self, relative, mode="r"):
        with open(self.file(relative), mode) as f:
            return f.read()

    def write(self, relative, text, mode="w"):
        with open(self.file(relative), mode) as f:
            f.write(text)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class HostsFile:
    """A root-owned stand-in for /etc/hosts."""

    def __init__(self, text="127.0.0.1 localhost\n", mode=0o644):
        self.dir = tempfile.mkdtemp(prefix="zun-e2e-hosts-")
        os.chmod(self.dir, 0o755)
        self.path = os.path.join(self.dir, "hosts")
        with open(self.path, "w") as f:
            f.write(text)
        os.chmod(self.path, mode)

    def read(self):
        with open(self.path) as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def public_zunctl():
    """A copy of zunctl that any user may run, wherever the build tree lives."""
    directory = tempfile.mkdtemp(prefix="zun-e2e-bin-")
    os.chmod(directory, 0o755)
    target = os.path.join(directory, "zunctl")
    shutil.copy2(ZUNCTL, target)
    os.chmod(target, 0o755)
    return directory, target


@functools.lru_cache(maxsize=None)
def shared_public_zunctl():
    """One copy of zunctl for every call made as another user: the build tree may lie where only
    its owner can reach it, as under /root, whose mode is 0700."""
    directory, target = public_zunctl()
    atexit.register(shutil.rmtree, directory, True)
    return target


def namespace_command(hosts_path, command, binds=None, read_only_hosts=False):
    """`command` run in a private mount namespace where `hosts_path` is /etc/hosts and each
    system file named in `binds` ({"/etc/host.conf": stand-in path}) is replaced by its stand-in.
    Exits 97 without running anything when a mount fails."""
    mounts = 'mount --bind "$1" /etc/hosts'
    if read_only_hosts:
        mounts += " && mount -o remount,bind,ro /etc/hosts"
    sources = []
    for target, source in (binds or {}).items():
        sources.append(source)
        mounts += f' && mount --bind "${len(sources) + 1}" {target}'
    shifts = "shift; " * (len(sources) + 1)
    return (["unshare", "-m", "--", "sh", "-c", f'{mounts} || exit 97; {shifts}exec "$@"', "sh",
             hosts_path] + sources + list(command))


def run(home, *args, hosts=None, as_user=None, env=None, zunctl=None, path=None, stdin=None,
        stdout=None, read_only_hosts=False, binds=None):
    """Runs `zunctl ARGS...` with HOME set, inside a private mount namespace where `hosts` is
    /etc/hosts, or a throwaway stand-in when none is given: whatever the command does, the real
    file is out of its reach. With `as_user` (uid, gid, name), with that user's rights; `stdin` is
    written to its standard input; `stdout`, a path, receives its standard output instead of the
    result. With `read_only_hosts`, /etc/hosts is mounted read-only, so that not even root can
    change it. `binds` replaces other system files as namespace_command does. Skips the calling
    test where namespaces are not available."""
    reason = namespaces_available()
    if reason:
        raise unittest.SkipTest(f"namespace tests skipped: {reason}")
    if hosts is None:
        stand_in = HostsFile(THROWAWAY_HOSTS_TEXT)
        try:
            return run(home, *args, hosts=stand_in, as_user=as_user, env=env, zunctl=zunctl,
                       path=path, stdin=stdin, stdout=stdout, read_only_hosts=read_only_hosts,
                       binds=binds)
        finally:
            stand_in.remove()
    if as_user and zunctl is None:
        zunctl = shared_public_zunctl()
    variables = {
        "HOME": home.path,
        "PATH": path or "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "LANG": "C.UTF-8",
        "USER": as_user[2] if as_user else "root",
    }
    variables.update(env or {})
    command = ["env", "-i"] + [f"{k}={v}" for k, v in variables.items()]
    command += [zunctl or ZUNCTL] + [a if isinstance(a, str) else json.dumps(a) for a in args]
    if as_user:
        uid, gid, name = as_user
        groups = ["--init-groups"] if name != "nobody" else ["--clear-groups"]
        command = ["setpriv", f"--reuid={uid}", f"--regid={gid}"] + groups + command
    # The bind mounts live and die with the private namespace; if one fails nothing runs.
    command = namespace_command(hosts.path, command, binds, read_only_hosts)
    if stdout is not None:
        with open(stdout, "w") as sink:
            completed = subprocess.run(command, stdout=sink, stderr=subprocess.PIPE, text=True,
                                       timeout=120, input=stdin if stdin is not None else "")
        completed.stdout = ""
    else:
        completed = subprocess.run(command, capture_output=True, text=True, timeout=120,
                                   input=stdin if stdin is not None else "")
    assert completed.returncode != 97, "could not bind-mount the stand-in hosts file"
    return Result(completed)


def start(home, *args, hosts):
    """Starts `zunctl ARGS...` as run() does, as root, in a session of its own (so that
    os.killpg(process.pid, ...) takes the whole of it), with its standard input a pipe and its
    output dropped; answers the subprocess.Popen."""
    reason = namespaces_available()
    if reason:
        raise unittest.SkipTest(f"namespace tests skipped: {reason}")
    variables = {"HOME": home.path,
                 "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                 "LANG": "C.UTF-8", "USER": "root"}
    command = ["env", "-i"] + [f"{k}={v}" for k, v in variables.items()]
    command += [ZUNCTL] + [a if isinstance(a, str) else json.dumps(a) for a in args]
    command = ["unshare", "-m", "--", "sh", "-c",
               'mount --bind "$1" /etc/hosts || exit 97; shift; exec "$@"', "sh",
               hosts.path] + command
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def entry(entry_id, content, status="on", name=None):
    return {"data": {"id": entry_id, "name": name or entry_id, "content": content,
                     "status": status}}


def is_secret_free(path, secret):
    with open(path, "rb") as f:
        return secret.encode() not in f.read()


def file_mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class HomeTestCase(unittest.TestCase):
    def setUp(self):
        if not ZUNCTL or not os.access(ZUNCTL, os.X_OK):
            self.fail("set ZUNCTL to the built zunctl")
        reason = namespaces_available()
        if reason:
            self.skipTest(f"namespace tests skipped: {reason}")
        self.home = Home()
        self.addCleanup(self.home.remove)
