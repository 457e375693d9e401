import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

// A loader installer stand-in: what it does is chosen by its first argument.
public class FakeInstaller {
    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "";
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
            case "hang": {
                // A grandchild holding our output open, as a forked helper would.
                Process helper = new ProcessBuilder("sleep", "600").inheritIO().start();
                Path part = Path.of(args[1] + ".part");
                Files.writeString(part, ProcessHandle.current().pid() + " " + helper.pid());
                Files.move(part, Path.of(args[1]), java.nio.file.StandardCopyOption.ATOMIC_MOVE);
                out.print("waiting\n");
                out.flush();
                Thread.sleep(600000);
            }
            default: System.exit(3);
        }
    }
}
