package optifine;

import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Properties;

// An OptiFine installer stand-in: the three static methods the launcher's bootstrap calls. The
// version it claims comes from the fake-optifine.properties it carries ("version", "minecraft").
public class Installer {
    static Properties plan() throws Exception {
        Properties plan = new Properties();
        try (var in = Installer.class.getResourceAsStream("/fake-optifine.properties")) {
            plan.load(new InputStreamReader(in, StandardCharsets.UTF_8));
        }
        return plan;
    }

    public static String getOptiFineVersion() throws Exception {
        return plan().getProperty("version");
    }

    public static String getMinecraftVersionFromOfVersion(String version) throws Exception {
        return plan().getProperty("minecraft");
    }

    // Writes the version folder "<minecraft>-OptiFine_<edition>" and the OptiFine library, as the
    // real installer does.
    public static void doInstall(File dir) throws Exception {
        Properties plan = plan();
        String minecraft = plan.getProperty("minecraft");
        String library = plan.getProperty("version").replaceFirst("^OptiFine_", "");
        String edition = library.substring(minecraft.length() + 1);
        String id = minecraft + "-OptiFine_" + edition;
        Path folder = dir.toPath().resolve("versions").resolve(id);
        Files.createDirectories(folder);
        Files.writeString(folder.resolve(id + ".json"),
            "{\"id\":\"" + id + "\",\"inheritsFrom\":\"" + minecraft + "\",\"type\":\"release\","
                + "\"mainClass\":\"net.minecraft.launchwrapper.Launch\","
                + "\"libraries\":[{\"name\":\"optifine:OptiFine:" + library + "\"}]}");
        Path jar = dir.toPath().resolve("libraries/optifine/OptiFine/" + library + "/OptiFine-" + library + ".jar");
        Files.createDirectories(jar.getParent());
        Files.writeString(jar, "optifine library " + library);
        System.out.println("installed " + id);
    }
}
