// Stands in for the game's main class. It writes what it was given into fakegame-record.txt of
// its working directory (the game directory): one "jvm\t<option>" line per JVM option, then one
// "arg\t<argument>" line per argument; its class path goes into fakegame-classpath.txt. Then it
// prints scripted lines on both streams and obeys these properties (given through the instance's
// JVM arguments):
//   fakegame.started=<path> create that file before anything else (main() has been reached)
//   fakegame.wait=<path>   keep running until that file no longer exists
//   fakegame.child=<s>     start a child that holds both pipes open for <s> seconds
//   fakegame.flood=<n>     print <n> bytes without a line feed on standard output
//   fakegame.exit=<code>   the exit code (0 when absent)
//   fakegame.hog=<any>     keep allocating until the heap runs out, as a game short of memory
//   fakegame.world=<path>  lock that session.lock as the game locks an open world (FileChannel
//                          tryLock), then create <path>.held; the lock lasts until the exit
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.io.RandomAccessFile;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public class FakeGame {
    public static void main(String[] args) throws Exception {
        String started = System.getProperty("fakegame.started");
        if (started != null) new FileOutputStream(started).close();
        String world = System.getProperty("fakegame.world");
        FileLock worldLock = null;
        if (world != null) {
            worldLock = new RandomAccessFile(world, "rw").getChannel().tryLock();
            if (worldLock == null) System.exit(3);
            new FileOutputStream(world + ".held").close();
        }
        record(args);
        String token = valueAfter(args, "--accessToken");
        PrintStream out = System.out;
        PrintStream err = System.err;

        out.println("[main/INFO]: Setting user: " + valueAfter(args, "--username"));
        out.println("[main/INFO]: token " + token + " seen twice " + token);
        err.println("[render/WARN]: session " + token);
        out.println("[main/INFO]: ModernFix reached bootstrap stage (ready)");
        out.println("[main/INFO]: " + "x".repeat(5000));
        out.write(new byte[] {'b', 'a', 'd', ' ', (byte) 0xff, (byte) 0xfe, ' ', 'u', 't', 'f', '8', '\n'});
        out.flush();
        err.println("[main/ERROR]: line on the error stream");
        err.flush();

        if (System.getProperty("fakegame.hog") != null) {
            List<long[]> held = new ArrayList<>();
            while (true) held.add(new long[1 << 16]);
        }

        String child = System.getProperty("fakegame.child");
        if (child != null) {
            new ProcessBuilder("sleep", child).inheritIO().start();
        }
        String flood = System.getProperty("fakegame.flood");
        if (flood != null) {
            byte[] chunk = new byte[65536];
            Arrays.fill(chunk, (byte) 'f');
            long left = Long.parseLong(flood);
            while (left > 0) {
                int n = (int) Math.min(left, chunk.length);
                out.write(chunk, 0, n);
                left -= n;
            }
            out.flush();
        }
        String wait = System.getProperty("fakegame.wait");
        if (wait != null) {
            File file = new File(wait);
            while (file.exists()) Thread.sleep(50);
        }
        if (worldLock != null) worldLock.release();
        out.print("[main/INFO]: Stopping! last line without a line feed");
        out.flush();
        System.exit(Integer.parseInt(System.getProperty("fakegame.exit", "0")));
    }

    static String valueAfter(String[] args, String name) {
        for (int i = 0; i + 1 < args.length; i++) {
            if (args[i].equals(name)) return args[i + 1];
        }
        return "";
    }

    static void record(String[] args) throws IOException {
        StringBuilder text = new StringBuilder();
        List<String> jvm = ManagementFactory.getRuntimeMXBean().getInputArguments();
        for (String option : jvm) text.append("jvm\t").append(option).append('\n');
        for (String arg : args) text.append("arg\t").append(arg).append('\n');
        try (FileOutputStream file = new FileOutputStream("fakegame-record.txt")) {
            file.write(text.toString().getBytes(StandardCharsets.UTF_8));
        }
        try (FileOutputStream file = new FileOutputStream("fakegame-classpath.txt")) {
            file.write(System.getProperty("java.class.path").getBytes(StandardCharsets.UTF_8));
        }
    }
}
