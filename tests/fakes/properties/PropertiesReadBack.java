import java.io.FileInputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.util.Properties;
import java.util.TreeSet;

// Reads a server.properties file with the platform's own properties reader, as a server does,
// and prints every entry as the hexadecimal UTF-8 bytes of its key and value, one per line, so
// blanks, line breaks and Korean text survive the trip unchanged.
public final class PropertiesReadBack {
    private static String hex(String text) {
        StringBuilder out = new StringBuilder();
        for (byte b : text.getBytes(StandardCharsets.UTF_8)) out.append(String.format("%02x", b & 0xff));
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        Properties properties = new Properties();
        try (Reader reader = new InputStreamReader(new FileInputStream(args[0]), StandardCharsets.UTF_8)) {
            properties.load(reader);
        }
        for (String key : new TreeSet<>(properties.stringPropertyNames()))
            System.out.println(hex(key) + " " + hex(properties.getProperty(key)));
    }
}
