import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

// Runs an imported OptiFine installer's own install routine without its window, after checking
// that the installer is for the instance's game version. Compiled for Java 8, so every runtime
// a game version asks for can run it.
public final class OptiFineBootstrap {
    public OptiFineBootstrap() {}

    public static void main(String[] args) throws Exception {
        if (args.length != 2) throw new IllegalArgumentException("data-directory minecraft-version");
        Class<?> installer = Class.forName("optifine.Installer");
        String version = (String) installer.getMethod("getOptiFineVersion").invoke(null);
        String minecraft =
            (String) installer.getMethod("getMinecraftVersionFromOfVersion", String.class).invoke(null, version);
        if (!minecraft.equals(args[1]))
            throw new IllegalArgumentException("OptiFine Minecraft version " + minecraft + " does not match " + args[1]);
        System.out.println("VARUNO_OPTIFINE_LIBRARY_VERSION=" + version.replaceFirst("^OptiFine_", ""));
        System.out.println("Installing " + version + " for Minecraft " + minecraft);
        Method install = installer.getMethod("doInstall", File.class);
        try {
            install.invoke(null, new File(args[0]));
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Exception) throw (Exception) e.getCause();
            throw e;
        }
    }
}
