package cpw.mods.bootstraplauncher;

// The NeoForge server's bootstrap entry as the stand-in: hands over to FakeServer, found on the
// class path by name (a class in a package cannot name one in the unnamed package).
public class BootstrapLauncher {
    public static void main(String[] args) throws Exception {
        Class.forName("FakeServer").getMethod("main", String[].class).invoke(null, (Object) args);
    }
}
