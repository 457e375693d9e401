import java.io.RandomAccessFile;
import java.nio.channels.FileLock;
import java.nio.file.Files;
import java.nio.file.Paths;

// Holds a world's session.lock as the game does while the world is open: a FileChannel lock
// on the file, kept until the process is ended. Writes the marker file once the lock is held.
public class WorldLockHolder {
    public static void main(String[] args) throws Exception {
        RandomAccessFile file = new RandomAccessFile(args[0], "rw");
        FileLock lock = file.getChannel().tryLock();
        if (lock == null) System.exit(2);
        Files.write(Paths.get(args[1]), "locked".getBytes());
        while (true) Thread.sleep(60_000);
    }
}
