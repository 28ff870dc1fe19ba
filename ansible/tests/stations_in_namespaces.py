#!/usr/bin/python3
"""The collection against real managed hosts: three test stations, each a network namespace
with its own sshd (a key made for this run, listening only on the station's address) and its
own simulated instruments (kestrova-sim --units N) on a link that only that station reaches.
The controller is a fourth namespace joined to each station by a veth pair; ansible-playbook
runs there and reaches the stations over ssh, nothing else.

The example playbook examples/rolling-update.yml is run as a user would:
  1. with --check: every unit is found and would change; the simulators' logs hold no update
     command;
  2. for real: every unit is updated once, and the report says so;
  3. again: changed=false everywhere, no update command sent;
  4. with a newer file and one more unit on the second station that refuses the start: the
     first station is updated, the second fails with the unit's outcome text, and with
     max_fail_percentage: 0 the third never starts (its simulator hears no update command).

Usage: stations_in_namespaces.py --bin FOLDER (with kestrova-cli, kestrova-sim, kestrova-xsgen)
       [--keep-output FOLDER]
Exit 77 (skipped) without root, ip netns, veth, sshd or ansible-playbook."""

import argparse
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTIONS = os.path.dirname(HERE)
COLLECTION = os.path.join(COLLECTIONS, "ansible_collections", "vantrel", "kestrova")
PLAYBOOK = os.path.join(COLLECTION, "examples", "rolling-update.yml")
UNITS = {1: 2, 2: 3, 3: 2}  # simulated units per station
FAULTY_SERIAL = "BAD0001"
DEADLINE = 30.0  # seconds any one thing may take to come up
# Commands that change a unit; the checks only identify it and read its revisions.
UPDATE_COMMANDS = (":diag:upd:start", ":diag:update:block", ":diag:upd:end", ":diag:upd:reb",
                   ":diag:reboot", ":diag:upd:prio")

failures = []


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def check(what, actual, expected):
    if actual == expected:
        print("ok   " + what)
    else:
        print("FAIL %s\n     expected %r\n     got      %r" % (what, expected, actual))
        failures.append(what)


def run(*command, **kw):
    return subprocess.run(list(command), check=True, **kw)


class Lab:
    """The four namespaces, their links, sshds and simulators; everything started in a
    namespace is killed and the namespaces deleted on exit."""

    def __init__(self, options, work):
        self.options = options
        self.work = work
        tag = os.getpid() % 100000
        self.octet = 40 + os.getpid() % 200
        self.controller = "kac-%d" % tag
        self.stations = {n: "kas%d-%d" % (n, tag) for n in UNITS}
        self.made = []
        self.processes = []
        self.runs = 0

    def station_address(self, n):
        return "10.%d.%d.2" % (self.octet, n)

    def unit_address(self, n, k):
        return "10.%d.%d.%d" % (self.octet, 100 + n, 11 + k)

    def ns(self, namespace):
        return ["ip", "netns", "exec", namespace]

    def __enter__(self):
        for namespace in [self.controller] + list(self.stations.values()):
            if subprocess.run(["ip", "netns", "add", namespace]).returncode != 0:
                self.__exit__()
                skip("ip netns add failed (needs root)")
            self.made.append(namespace)
            run(*self.ns(namespace), "ip", "link", "set", "lo", "up")
        try:
            for n, station in self.stations.items():
                # The station's way to the controller...
                run("ip", "link", "add", "kac%d" % n, "netns", self.controller, "type", "veth",
                    "peer", "name", "kas", "netns", station)
                run(*self.ns(self.controller), "ip", "addr", "add",
                    "10.%d.%d.1/24" % (self.octet, n), "dev", "kac%d" % n)
                run(*self.ns(self.controller), "ip", "link", "set", "kac%d" % n, "up")
                run(*self.ns(station), "ip", "addr", "add", self.station_address(n) + "/24",
                    "dev", "kas")
                run(*self.ns(station), "ip", "link", "set", "kas", "up")
                # ...and its instrument link, a veth pair with both ends inside the station
                # (a broadcast sent on it reaches the simulator's portmapper).
                run(*self.ns(station), "ip", "link", "add", "kil0", "type", "veth", "peer",
                    "name", "kil1")
                for k in range(UNITS[n] + 1):
                    run(*self.ns(station), "ip", "addr", "add", self.unit_address(n, k) + "/24",
                        "brd", "+", "dev", "kil1")
                run(*self.ns(station), "ip", "link", "set", "kil1", "up")
                run(*self.ns(station), "ip", "link", "set", "kil0", "up")
        except subprocess.CalledProcessError:
            self.__exit__()
            skip("no veth support here")
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for namespace in self.made:
            pids = subprocess.run(["ip", "netns", "pids", namespace], capture_output=True,
                                  text=True).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            subprocess.run(["ip", "netns", "delete", namespace])
        self.made = []

    def start(self, namespace, command, **kw):
        process = subprocess.Popen(self.ns(namespace) + command, **kw)
        self.processes.append(process)
        return process

    def start_sshd(self, n):
        folder = os.path.join(self.work, "station%d" % n)
        os.makedirs(os.path.join(folder, "state"), exist_ok=True)
        config = os.path.join(folder, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "ListenAddress %s:22" % self.station_address(n),
                "HostKey %s" % os.path.join(self.work, "host_key"),
                "PidFile %s" % os.path.join(folder, "sshd.pid"),
                "AuthorizedKeysFile %s" % os.path.join(self.work, "authorized_keys"),
                "PermitRootLogin prohibit-password",
                "PasswordAuthentication no",
                "KbdInteractiveAuthentication no",
                "UsePAM no",
                "StrictModes no",
                # The station's own program and update history, as a real station has.
                "SetEnv KESTROVA_CLI=%s XDG_STATE_HOME=%s" % (
                    os.path.join(self.options.bin, "kestrova-cli"), os.path.join(folder, "state")),
                "Subsystem sftp internal-sftp",
                ""]))
        # The privilege separation folder sshd insists on.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        log = open(os.path.join(folder, "sshd.log"), "w")
        self.start(self.stations[n], ["/usr/sbin/sshd", "-D", "-e", "-f", config],
                   stdout=log, stderr=log)

    def start_simulator(self, n, extra=(), units=None, first=0, log_name="sim.log"):
        folder = os.path.join(self.work, "station%d" % n)
        count = UNITS[n] if units is None else units
        process = self.start(
            self.stations[n],
            [os.path.join(self.options.bin, "kestrova-sim"), "--units", str(count), "--address",
             self.unit_address(n, first), "--portmapper", "--serial",
             "S%d001" % n if not extra else FAULTY_SERIAL,
             "--reboot-seconds", "0", "--log", os.path.join(folder, log_name)] + list(extra),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = [process.stdout.readline() for _ in range(count)]
        if sum(line.startswith("ready ") for line in ready) != count:
            raise RuntimeError("station %d: the simulator did not start: %r" % (n, ready))


def write_keys(work):
    key = os.path.join(work, "id_ed25519")
    run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key)
    run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(work, "host_key"))
    shutil.copy(key + ".pub", os.path.join(work, "authorized_keys"))
    return key


def write_inventory(lab, work, key):
    path = os.path.join(work, "inventory.ini")
    with open(path, "w") as f:
        f.write("[stations]\n")
        for n in UNITS:
            f.write("station%d ansible_host=%s\n" % (n, lab.station_address(n)))
        f.write("\n[stations:vars]\nansible_user=root\nansible_ssh_private_key_file=%s\n"
                "ansible_python_interpreter=/usr/bin/python3\n" % key)
        f.write("\n[local]\nlocalhost ansible_connection=local "
                "ansible_python_interpreter=/usr/bin/python3\n")
    return path


def ansible_environment(work):
    control = os.path.join(work, "cp")
    os.makedirs(control, exist_ok=True)
    return dict(
        os.environ,
        ANSIBLE_COLLECTIONS_PATH=COLLECTIONS,
        ANSIBLE_HOME=os.path.join(work, "ansible-home"),
        ANSIBLE_LOCAL_TEMP=os.path.join(work, "ansible-local"),
        ANSIBLE_REMOTE_TEMP=os.path.join(work, "ansible-remote"),
        ANSIBLE_HOST_KEY_CHECKING="False",
        ANSIBLE_PIPELINING="True",
        ANSIBLE_FORKS="8",
        ANSIBLE_RETRY_FILES_ENABLED="False",
        ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, "callback"),
        ANSIBLE_CALLBACKS_ENABLED="result_file",
        ANSIBLE_LOAD_CALLBACK_PLUGINS="True",
        ANSIBLE_SSH_ARGS="-o ControlMaster=auto -o ControlPersist=120s "
                         "-o UserKnownHostsFile=/dev/null -o ConnectTimeout=10",
        ANSIBLE_SSH_CONTROL_PATH_DIR=control,
        ANSIBLE_NOCOLOR="1",
    )


def playbook(lab, inventory, env, firmware, sha256, report, *extra, also=()):
    """Runs the example playbook from the controller; returns its exit status and every task
    result. Its output is kept beside the work folder's report for a failing run."""
    results = os.path.join(lab.work, "results.json")
    if os.path.exists(results):
        os.remove(results)
    command = lab.ns(lab.controller) + [
        "ansible-playbook", "-i", inventory, PLAYBOOK] + list(also) + [
        "-e", "firmware_src=" + firmware,
        "-e", "firmware_sha256=" + sha256, "-e", "report_csv=" + report] + list(extra)
    started = time.monotonic()
    result = subprocess.run(command, env=dict(env, KESTROVA_RESULT_FILE=results),
                            capture_output=True, text=True, timeout=300)
    print("     (ansible-playbook %s: exit %d in %.1f s)" % (
        " ".join(extra), result.returncode, time.monotonic() - started))
    if lab.options.keep_output:
        lab.runs += 1
        os.makedirs(lab.options.keep_output, exist_ok=True)
        stem = os.path.join(lab.options.keep_output, "run%d" % lab.runs)
        with open(stem + ".txt", "w") as f:
            f.write(" ".join(["ansible-playbook"] + command[command.index(PLAYBOOK):]) + "\n")
            f.write(result.stdout + result.stderr)
        if os.path.exists(report):
            shutil.copy(report, stem + ".csv")
    in_recap = False
    for line in result.stdout.splitlines():
        in_recap = line.startswith("PLAY RECAP") or (in_recap and line.strip() != "")
        if in_recap:
            print("     " + line.rstrip())
    try:
        with open(results) as f:
            document = json.load(f)
        for play in document["plays"]:
            for task in play["tasks"]:
                print("     %6.1f s  %s" % (task.get("seconds", 0), task["name"]))
        return result.returncode, document, result.stdout + result.stderr
    except (OSError, ValueError):
        print(result.stdout[-4000:], result.stderr[-4000:])
        return result.returncode, {}, result.stdout + result.stderr


def task_results(document, task_name):
    """{host: result} of the task with this name (the last play that ran it wins)."""
    results = {}
    for play in document.get("plays", []):
        for task in play.get("tasks", []):
            # A role's tasks are named "ROLE : TASK".
            if task["name"] == task_name or task["name"].endswith(" : " + task_name):
                results.update(task["hosts"])
    return results


def update_commands(log_path):
    """The update commands a simulator's log holds."""
    if not os.path.exists(log_path):
        return []
    commands = []
    with open(log_path) as f:
        for line in f:
            event = json.loads(line)
            command = (event.get("command") or "").lower()
            if command.startswith(UPDATE_COMMANDS):
                commands.append(command)
    return commands


def read_report(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder with kestrova-cli and kestrova-sim")
    parser.add_argument("--keep-output", metavar="FOLDER",
                        help="keep each playbook run's output and report in FOLDER")
    options = parser.parse_args()
    options.bin = os.path.abspath(options.bin)
    if os.geteuid() != 0 or not shutil.which("ip"):
        skip("needs root and iproute2 (ip netns)")
    for program in ("ansible-playbook", "ssh", "ssh-keygen", "/usr/sbin/sshd"):
        if not shutil.which(program):
            skip("%s is not installed (ansible-core, openssh-server)" % program)
    for program in ("kestrova-cli", "kestrova-sim", "kestrova-xsgen"):
        if not os.access(os.path.join(options.bin, program), os.X_OK):
            print("no %s in %s" % (program, options.bin))
            return 1

    work = tempfile.mkdtemp(prefix="kestrova-ansible-")
    try:
        return scenario(options, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scenario(options, work):
    xsgen = os.path.join(options.bin, "kestrova-xsgen")
    firmware = {}
    for revision in ("A.02.00", "A.03.00"):
        path = os.path.join(work, "vx2040-%s.xs" % revision)
        run(xsgen, "-o", path, "--imagerev", revision, "--bytes", "4096")
        firmware[revision] = path
    import hashlib
    digest = {r: hashlib.sha256(open(p, "rb").read()).hexdigest() for r, p in firmware.items()}
    key = write_keys(work)

    with Lab(options, work) as lab:
        inventory = write_inventory(lab, work, key)
        env = ansible_environment(work)
        for n in UNITS:
            lab.start_sshd(n)
            lab.start_simulator(n)
        # Each station answers ssh with the test's key before the playbooks start.
        deadline = time.monotonic() + DEADLINE
        for n in UNITS:
            while True:
                probe = subprocess.run(lab.ns(lab.controller) + [
                    "ssh", "-i", key, "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                    "-o", "UserKnownHostsFile=/dev/null", "-o", "ConnectTimeout=2",
                    "root@" + lab.station_address(n), "true"], capture_output=True, text=True)
                if probe.returncode == 0:
                    break
                if time.monotonic() > deadline:
                    print(probe.stderr)
                    check("station %d answers ssh" % n, probe.returncode, 0)
                    return 1
                time.sleep(0.2)
        logs = {n: os.path.join(work, "station%d" % n, "sim.log") for n in UNITS}
        serials = {n: ["S%d%03d" % (n, k + 1) for k in range(UNITS[n])] for n in UNITS}
        hosts = ["station%d" % n for n in UNITS]
        report = os.path.join(work, "report.csv")

        # 1. Check mode: facts find every unit, everything would change, nothing is sent.
        rc, out, text = playbook(lab, inventory, env, firmware["A.02.00"], digest["A.02.00"], report,
                           "--check")
        check("check mode: exit status", rc, 0)
        found = task_results(out, "Find the instruments this station reaches")
        check("facts: every unit of every station, and only its own",
              {h: sorted(u["serial"] for u in r.get("ansible_facts", {}).get(
                  "kestrova_instruments", []) if u["updatable"]) for h, r in found.items()},
              {"station%d" % n: serials[n] for n in UNITS})
        checked = task_results(out, "Check every updatable unit against the file "
                                    "(no update command is sent)")
        check("check mode: every unit would be updated",
              {h: [(t["revision_before"], t["outcome"]["kind"]) for t in r.get("targets", [])]
               for h, r in checked.items()},
              {"station%d" % n: [("A.01.00", "would_update")] * UNITS[n] for n in UNITS})
        updated = task_results(out, "Update the units that the check found")
        check("check mode: the update task says changed on every station",
              {h: r.get("changed") for h, r in updated.items()}, dict.fromkeys(hosts, True))
        check("check mode: no update command reached any unit",
              {n: update_commands(logs[n]) for n in UNITS}, {n: [] for n in UNITS})

        # 2. The update changes every unit, once.
        rc, out, text = playbook(lab, inventory, env, firmware["A.02.00"], digest["A.02.00"], report)
        check("update: exit status", rc, 0)
        updated = task_results(out, "Update the units that the check found")
        check("update: every unit updated from A.01.00 to A.02.00",
              {h: [(t["serial"], t["revision_before"], t["revision_after"], t["outcome"]["kind"])
                   for t in r.get("targets", [])] for h, r in updated.items()},
              {"station%d" % n: [(s, "A.01.00", "A.02.00", "succeeded") for s in serials[n]]
               for n in UNITS})
        check("update: changed on every station",
              {h: r.get("changed") for h, r in updated.items()}, dict.fromkeys(hosts, True))
        starts = {n: sum(c.startswith(":diag:upd:start") for c in update_commands(logs[n]))
                  for n in UNITS}
        check("update: one start command per unit", starts, UNITS)
        rows = read_report(report) if os.path.exists(report) else []
        check("update: the report has every unit, before and after",
              sorted((r["station"], r["serial"], r["revision_before"], r["revision_after"],
                      r["outcome"], r["sha256"]) for r in rows),
              sorted(("station%d" % n, s, "A.01.00", "A.02.00", "succeeded", digest["A.02.00"])
                     for n in UNITS for s in serials[n]))
        sent = {n: len(update_commands(logs[n])) for n in UNITS}

        # 3. Again: nothing to do, nothing sent. In the same run (one ansible-playbook less),
        # the station role checks each station's installation, the instruments module asks a
        # unit by name, and the history module reads the station's own records.
        repository = os.path.dirname(COLLECTIONS)
        rc, out, text = playbook(
            lab, inventory, env, firmware["A.02.00"], digest["A.02.00"], report,
            "-e", "kestrova_cli=" + os.path.join(options.bin, "kestrova-cli"),
            "-e", "kestrova_udev_rule=" + os.path.join(
                repository, "packaging", "udev", "60-kestrova-usbtmc.rules"),
            also=[os.path.join(HERE, "playbooks", "station.yml")])
        check("re-run: exit status", rc, 0)
        updated = task_results(out, "Update the units that the check found")
        check("re-run: changed=false on every station",
              {h: r.get("changed") for h, r in updated.items()}, dict.fromkeys(hosts, False))
        check("re-run: the recap counts no change on any station",
              {h: r["changed"] for h, r in out.get("stats", {}).items()},
              dict.fromkeys(hosts, 0))
        check("re-run: every unit unchanged",
              sorted(t["outcome"]["kind"] for r in updated.values() for t in r.get("targets", [])),
              ["unchanged"] * sum(UNITS.values()))
        check("re-run: no update command sent",
              {n: len(update_commands(logs[n])) for n in UNITS}, sent)
        try:
            info = {h: r["ansible_facts"]["kestrova_info"]["visa"]["manufacturer"] for h, r in
                    task_results(out, "Keep the station's facts").items()}
            records = {h: [(x["unitBefore"]["serial"], x["revisionAfter"], x["success"])
                           for x in r.get("records", [])]
                       for h, r in task_results(out, "Read the history of one unit").items()}
            named = {h: r.get("failed", False) for h, r in task_results(
                out, "The unit asked by name is the one discovery found").items()}
        except (KeyError, TypeError) as error:
            info = records = named = "%r: %s" % (error, text[-3000:])
        check("station role: kestrova-cli info loads the VISA library on every station", info,
              dict.fromkeys(hosts, "Vantrel Technologies"))
        check("instruments: a unit asked by name is the one discovery found", named,
              dict.fromkeys(hosts, False))
        check("history: the unit's one update, on its own station only", records,
              {"station1": [], "station2": [("S2002", "A.02.00", True)], "station3": []})

        # 4. A newer file, and a unit on station 2 that refuses the start.
        lab.start_simulator(2, ["--fault", "refuse-start"], units=1, first=UNITS[2],
                            log_name="faulty.log")
        rc, out, text = playbook(lab, inventory, env, firmware["A.03.00"], digest["A.03.00"], report)
        check("fault: the run fails", rc != 0, True)
        updated = task_results(out, "Update the units that the check found")
        check("fault: station 3 never starts", sorted(updated), ["station1", "station2"])
        check("fault: station 1 is updated",
              [t["outcome"]["kind"] for t in updated.get("station1", {}).get("targets", [])],
              ["succeeded"] * UNITS[1])
        failed = updated.get("station2", {})
        refused = [t for t in failed.get("targets", []) if t["serial"] == FAULTY_SERIAL]
        check("fault: station 2 fails with the unit's outcome text as msg",
              (failed.get("failed"), failed.get("msg")),
              (True, refused[0]["outcome"]["text"] if refused else "(no such target)"))
        check("fault: the faulty unit's outcome is a failure",
              [t["outcome"]["kind"] in ("failed", "refused") for t in refused], [True])
        check("fault: station 3 heard no update command",
              len(update_commands(logs[3])), sent[3])
        rows = read_report(report) if os.path.exists(report) else []
        check("fault: the report names station 3's units as not started",
              sorted((r["serial"], r["outcome"]) for r in rows if r["station"] == "station3"),
              [(s, "not started") for s in serials[3]])
        check("fault: the report names the faulty unit's outcome",
              [(r["outcome"], r["text"]) for r in rows if r["serial"] == FAULTY_SERIAL],
              [(refused[0]["outcome"]["kind"], refused[0]["outcome"]["text"])] if refused else [])
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
