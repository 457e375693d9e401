import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;

// A loader installer stand-in: what it does is chosen by its first argument, or, when run as an
// official installer ("--installClient <folder>" or "--installServer <folder>"), by the
// fake-installer.properties it carries.
public class FakeInstaller {
    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "";
        if (mode.equals("--installClient") || mode.equals("--installServer")) {
            installClient(args);
            return;
        }
        PrintStream out = new PrintStream(new FileOutputStream(java.io.FileDescriptor.out), false, "UTF-8");
        switch (mode) {
            case "lines": {
                for (int i = 0; i < 1000; i++) out.print("line " + i + "\n");
                out.flush();
                System.err.write(new byte[] {'b', 'a', 'd', (byte) 0xff, '\n'});
                System.err.write("last".getBytes(StandardCharsets.UTF_8));
                System.err.flush();
                System.exit(0);
            }
            case "exit": System.exit(Integer.parseInt(args[1]));
            case "signal": {
                long pid = ProcessHandle.current().pid();
                new ProcessBuilder("kill", "-9", Long.toString(pid)).start().waitFor();
                Thread.sleep(10000);
                System.exit(0);
            }
            case "long": {
                byte[] line = new byte[200 * 1024];
                java.util.Arrays.fill(line, (byte) 'x');
                out.write(line);
                out.print("\nafter\n");
                out.flush();
                System.exit(0);
            }
            case "hang":
            case "detach": {
                // A grandchild holding our output open, as a forked helper would; a detached one
                // runs in a session of its own, and we exit while it holds on.
                boolean detach = mode.equals("detach");
                List<String> command = new ArrayList<>(List.of("sleep", "600"));
                if (detach)
                    command.add(0, "setsid");
                Process helper = new ProcessBuilder(command).inheritIO().start();
                Path part = Path.of(args[1] + ".part");
                Files.writeString(part, ProcessHandle.current().pid() + " " + helper.pid());
                Files.move(part, Path.of(args[1]), java.nio.file.StandardCopyOption.ATOMIC_MOVE);
                out.print(detach ? "detached\n" : "waiting\n");
                out.flush();
                if (detach)
                    System.exit(0);
                Thread.sleep(600000);
            }
            default: System.exit(3);
        }
    }

    // What a real installer does: reads its target from the command line, writes the version
    // folder and the libraries it generates there, prints its progress and exits. What it was
    // started with goes to fake-installer-run.txt in its target, where it looks for the stub.
    static void installClient(String[] args) throws Exception {
        Properties plan = new Properties();
        try (var in = FakeInstaller.class.getResourceAsStream("/fake-installer.properties")) {
            plan.load(new java.io.InputStreamReader(in, StandardCharsets.UTF_8));
        }
        List<String> record = new ArrayList<>();
        ProcessHandle.Info info = ProcessHandle.current().info();
        record.add("pid=" + ProcessHandle.current().pid());
        record.add("command=" + info.command().orElse(""));
        for (String a : info.arguments().orElse(new String[0])) record.add("arg=" + a);
        record.add("cwd=" + Path.of("").toAbsolutePath());
        Path target = Path.of(args[1]);
        Path stub = target.resolve("launcher_profiles.json");
        record.add("stub=" + (Files.exists(stub) ? Files.readString(stub) : "missing"));
        Files.write(target.resolve(plan.getProperty("record", "fake-installer-run.txt")), record,
            StandardCharsets.UTF_8);

        // As the official installers do, its own log beside it by a relative name: in its
        // working folder, "<the jar's name>.log".
        Path jar = Path.of(FakeInstaller.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Files.writeString(Path.of(jar.getFileName() + ".log"), "installer's own log\n");

        PrintStream out = new PrintStream(new FileOutputStream(java.io.FileDescriptor.out), true, "UTF-8");
        int lines = Integer.parseInt(plan.getProperty("lines", "0"));
        for (int i = 0; i < lines; i++) out.print("installing step " + i + "\n");
        System.err.println("stand-in installer warning");
        for (int i = 0; plan.containsKey("write." + i); i++) {
            Path file = target.resolve(plan.getProperty("write." + i));
            Files.createDirectories(file.getParent());
            Files.writeString(file, plan.getProperty("text." + i, ""));
        }
        for (int i = 0; plan.containsKey("copy." + i); i++) {
            Path file = target.resolve(plan.getProperty("copy." + i));
            Files.createDirectories(file.toAbsolutePath().getParent());
            Files.copy(Path.of(plan.getProperty("copyfrom." + i)), file);
        }
        for (int i = 0; plan.containsKey("link." + i); i++) {
            Path link = target.resolve(plan.getProperty("link." + i));
            Files.createDirectories(link.getParent());
            Files.createSymbolicLink(link, Path.of(plan.getProperty("linkto." + i)));
        }
        // Lines as bytes given in hexadecimal, so a plan can print what is not UTF-8.
        for (int i = 0; plan.containsKey("print." + i); i++) {
            String hex = plan.getProperty("print." + i);
            byte[] bytes = new byte[hex.length() / 2];
            for (int b = 0; b < bytes.length; b++)
                bytes[b] = (byte) Integer.parseInt(hex.substring(2 * b, 2 * b + 2), 16);
            out.write(bytes);
            out.print("\n");
        }
        long flood = Long.parseLong(plan.getProperty("flood", "0"));
        if (flood > 0) {
            byte[] line = new byte[1024];
            java.util.Arrays.fill(line, (byte) 'y');
            line[line.length - 1] = '\n';
            for (long sent = 0; sent < flood; sent += line.length) out.write(line);
        }
        out.flush();
        Thread.sleep(Long.parseLong(plan.getProperty("sleep", "0")));
        if (plan.getProperty("end", "").equals("hang")) Thread.sleep(600000);
        if (plan.getProperty("end", "").equals("signal"))
        {
            new ProcessBuilder("kill", "-9", Long.toString(ProcessHandle.current().pid())).start().waitFor();
            Thread.sleep(10000);
        }
        out.print("done\n");
        System.exit(Integer.parseInt(plan.getProperty("exit", "0")));
    }
}
