package net.fabricmc.loader.impl.launch.knot;

// The Fabric loader's server entry as the stand-in: hands over to FakeServer, found on the
// class path by name (a class in a package cannot name one in the unnamed package).
public class KnotServer {
    public static void main(String[] args) throws Exception {
        Class.forName("FakeServer").getMethod("main", String[].class).invoke(null, (Object) args);
    }
}
