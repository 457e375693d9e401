import java.io.BufferedReader;
import java.io.FileOutputStream;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.UUID;

// A dedicated server stand-in: binds the port of its server.properties, prints the game's log
// lines and its ready line after the delay of fake-server.properties, and answers stop, list
// (unless the plan says "list=silent") and the player commands as the game does, rewriting its
// four JSON files. Like the game it begins logs/latest.log anew (the old one kept under another
// name; with "log=gz" compressed into logs/<date>-<n>.log.gz as the game's logger rolls it; with
// "log=append" it appends to it instead) and writes its log lines there too; "roll_on=<file>"
// rolls the log over that way once that file appears, as the logger does at midnight; with
// "wait_for=<file>" it waits for that file before it logs anything, with "ready_after=<file>"
// for that file before its ready line; "stop_on=<file>" stops it once that file appears as an
// operator's /stop in the game does ("stop_lines=chat": a player only says the words; "stop_lines=crash": the stop that follows a crash). Test-only commands print spoofed, CRLF, coloured, partial or invalid lines,
// flood the output, exit with a code or ignore stop. A SIGTERM saves the world and exits.
public class FakeServer {
    static PrintStream out;
    static String prefix = "[12:00:00] [Server thread/INFO]: ";
    static final Map<String, Map<String, String>> lists = new LinkedHashMap<>();

    public static void main(String[] args) throws Exception {
        out = new PrintStream(new FileOutputStream(java.io.FileDescriptor.out), true, "UTF-8");
        List<String> record = new ArrayList<>();
        ProcessHandle.Info info = ProcessHandle.current().info();
        record.add("pid=" + ProcessHandle.current().pid());
        for (String a : info.arguments().orElse(new String[0])) record.add("arg=" + a);
        for (String a : args) record.add("main=" + a);
        record.add("cwd=" + Path.of("").toAbsolutePath());
        Files.write(Path.of("fake-server-run.txt"), record, StandardCharsets.UTF_8);

        Properties plan = load("fake-server.properties");
        Properties settings = load("server.properties");
        prefix = plan.getProperty("prefix", prefix);
        String ip = settings.getProperty("server-ip", "");
        int port = Integer.parseInt(settings.getProperty("server-port", "25565"));
        ServerSocket socket = new ServerSocket();
        socket.bind(new InetSocketAddress(ip.isEmpty() ? null : InetAddress.getByName(ip), port));
        Thread acceptor = new Thread(() -> {
            try {
                while (true) socket.accept().close();
            } catch (Exception e) {
            }
        });
        acceptor.setDaemon(true);
        acceptor.start();
        for (String name : new String[] {"ops", "whitelist", "banned-players", "banned-ips"})
            lists.put(name, new LinkedHashMap<>());
        Runtime.getRuntime().addShutdownHook(new Thread(() -> save("saved on SIGTERM")));

        String waitFor = plan.getProperty("wait_for", "");
        while (!waitFor.isEmpty() && !Files.exists(Path.of(waitFor)))
            Thread.sleep(20);
        Path logs = Path.of("logs");
        Files.createDirectories(logs);
        boolean append = plan.getProperty("log", "").equals("append");
        if (plan.getProperty("log", "").equals("gz"))
            roll();
        else if (!append && Files.exists(logs.resolve("latest.log")))
            Files.move(logs.resolve("latest.log"),
                logs.resolve("earlier-" + System.currentTimeMillis() + ".log"));
        if (latest == null)
            latest = new PrintStream(new FileOutputStream("logs/latest.log", append), true, "UTF-8");
        onFile(plan.getProperty("roll_on", ""), () -> {
            roll();
            log("Preparing level after the roll");
            return null;
        });
        onFile(plan.getProperty("stop_on", ""), () -> {
            stopInGame(plan.getProperty("stop_lines", ""));
            return null;
        });

        log("Starting minecraft server version " + plan.getProperty("version", "1.19.4"));
        log("Starting Minecraft server on " + (ip.isEmpty() ? "*" : ip) + ":" + port);
        Thread.sleep(Long.parseLong(plan.getProperty("delay", "0")));
        String readyAfter = plan.getProperty("ready_after", "");
        while (!readyAfter.isEmpty() && !Files.exists(Path.of(readyAfter)))
            Thread.sleep(20);
        log("Done (1.234s)! For help, type \"help\"");

        BufferedReader in =
            new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        boolean ignoreStop = false;
        for (String line; (line = in.readLine()) != null;) {
            String[] words = line.trim().split(" ", 3);
            String rest = line.trim().contains(" ")
                ? line.trim().substring(line.trim().indexOf(' ') + 1)
                : "";
            switch (words[0]) {
                case "stop":
                    if (ignoreStop) {
                        log("stop ignored");
                        break;
                    }
                    log("Stopping the server");
                    save("saved on stop");
                    Runtime.getRuntime().halt(0);
                case "hang":
                    ignoreStop = true;
                    log("ignoring stop");
                    break;
                case "list": {
                    if (plan.getProperty("list", "").equals("silent"))
                        break;
                    String online = plan.getProperty("online", "");
                    int count = online.isEmpty() ? 0 : online.split(",").length;
                    log("There are " + count
                        + " of a max of 20 players online: " + online.replace(",", ", "));
                    break;
                }
                case "op":
                    put("ops", words[1], null);
                    break;
                case "deop":
                    lists.get("ops").remove(words[1]);
                    write("ops");
                    break;
                case "whitelist":
                    if (words[1].equals("add"))
                        put("whitelist", words[2], null);
                    else {
                        lists.get("whitelist").remove(words[2]);
                        write("whitelist");
                    }
                    break;
                case "ban":
                    put("banned-players", words[1], words.length > 2 ? words[2] : null);
                    break;
                case "pardon":
                    lists.get("banned-players").remove(words[1]);
                    write("banned-players");
                    break;
                case "ban-ip":
                    put("banned-ips", words[1], words.length > 2 ? words[2] : null);
                    break;
                case "pardon-ip":
                    lists.get("banned-ips").remove(words[1]);
                    write("banned-ips");
                    break;
                case "say-raw":
                    out.print(rest + "\n");
                    break;
                case "crlf":
                    out.print(prefix + rest + "\r\n");
                    break;
                case "ansi":
                    out.print("\u001b[32m" + prefix + rest + "\u001b[0m\n");
                    break;
                case "partial":
                    out.print(rest);
                    out.flush();
                    break;
                case "badutf8":
                    out.write(new byte[] {'b', 'a', 'd', (byte) 0xff, '\n'});
                    out.flush();
                    break;
                case "long":
                    out.print("z".repeat(Integer.parseInt(words[1])) + "\n");
                    break;
                case "err":
                    System.err.println(rest);
                    break;
                case "flood": {
                    // Floods the output from its own thread, as a busy server does.
                    int count = Integer.parseInt(words[1]);
                    Thread flood = new Thread(() -> {
                        for (int i = 1; i <= count; ++i) log("flood line " + i);
                        log("flood done");
                    });
                    flood.setDaemon(true);
                    flood.start();
                    break;
                }
                case "exit":
                    System.out.flush();
                    Runtime.getRuntime().halt(Integer.parseInt(words[1]));
                case "closein":
                    log("input closed");
                    System.in.close();
                    Thread.sleep(Long.MAX_VALUE);
                default:
                    log("Unknown command: " + line);
            }
        }
        // Input closed (the launcher went away): the server runs on.
        Thread.sleep(Long.MAX_VALUE);
    }

    static PrintStream latest;

    // Does `what` on a thread of its own once `file` appears; nothing for an empty name. (A
    // standard interface: the server's JAR carries this one class only.)
    static void onFile(String file, java.util.concurrent.Callable<?> what) {
        if (file.isEmpty())
            return;
        Thread waiter = new Thread(() -> {
            try {
                while (!Files.exists(Path.of(file)))
                    Thread.sleep(20);
                what.call();
            } catch (Exception e) {
            }
        });
        waiter.setDaemon(true);
        waiter.start();
    }

    // An operator's /stop in the game: the game's own lines as it stops, then an exit with 0;
    // with "chat", a player only saying those words before the process ends.
    static void stopInGame(String lines) {
        if (lines.equals("chat")) {
            log("<Steve> Stopping server");
            log("<Steve> Saving worlds");
        } else {
            if (lines.equals("crash")) {
                // The main loop's own end after a crash runs the same stop.
                log("Encountered an unexpected exception");
                log("This crash report has been saved to: ./crash-reports/crash-server.txt");
            } else {
                log("[Steve: Stopping the server]");
            }
            log("Stopping server");
            log("Saving players");
            log("Saving worlds");
            log("Saving chunks for level 'ServerLevel[world]'/minecraft:overworld");
            save("saved on stop");
        }
        Runtime.getRuntime().halt(0);
    }

    static synchronized void log(String text) {
        out.print(prefix + text + "\n");
        if (latest != null)
            latest.print(prefix + text + "\n");
    }

    // The game's logger rolling its log: latest.log compressed under the day's next number, then
    // a new latest.log begun.
    static synchronized void roll() throws Exception {
        if (latest != null)
            latest.close();
        Path logs = Path.of("logs");
        Path current = logs.resolve("latest.log");
        if (Files.exists(current)) {
            String day = java.time.LocalDate.now().toString();
            Path rolled;
            int n = 1;
            do
                rolled = logs.resolve(day + "-" + n++ + ".log.gz");
            while (Files.exists(rolled));
            try (var gz = new java.util.zip.GZIPOutputStream(Files.newOutputStream(rolled))) {
                Files.copy(current, gz);
            }
            Files.delete(current);
        }
        latest = new PrintStream(new FileOutputStream("logs/latest.log", false), true, "UTF-8");
    }

    static Properties load(String name) throws Exception {
        Properties p = new Properties();
        Path path = Path.of(name);
        if (Files.exists(path))
            try (var r = Files.newBufferedReader(path, StandardCharsets.UTF_8)) {
                p.load(r);
            }
        return p;
    }

    static void save(String what) {
        try {
            Files.createDirectories(Path.of("world"));
            Files.writeString(Path.of("world/level.dat"), what);
        } catch (Exception e) {
        }
    }

    static void put(String list, String name, String reason) throws Exception {
        lists.get(list).put(name, reason);
        write(list);
    }

    // The game's JSON files: uuid and name for players, ip for addresses, reason for bans.
    static void write(String list) throws Exception {
        StringBuilder json = new StringBuilder("[");
        for (Map.Entry<String, String> e : lists.get(list).entrySet()) {
            if (json.length() > 1)
                json.append(",");
            if (list.equals("banned-ips"))
                json.append("{\"ip\":\"" + e.getKey() + "\"");
            else
                json.append("{\"uuid\":\""
                    + UUID.nameUUIDFromBytes(e.getKey().getBytes(StandardCharsets.UTF_8))
                    + "\",\"name\":\"" + e.getKey() + "\"");
            if (list.equals("ops"))
                json.append(",\"level\":4");
            if (list.startsWith("banned"))
                json.append(",\"reason\":"
                    + (e.getValue() == null ? "\"Banned by an operator.\""
                                            : "\"" + e.getValue() + "\""));
            json.append("}");
        }
        json.append("]");
        Files.writeString(Path.of(list + ".json"), json.toString());
        log("Changed " + list);
    }
}
