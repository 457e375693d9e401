// A stand-in for a busy game: keeps the given number of threads spinning until it is killed.
public final class SpinningGame {
    private static volatile long sink;

    public static void main(String[] args) throws InterruptedException {
        int threads = args.length > 0 ? Integer.parseInt(args[0]) : 2;
        for (int i = 0; i < threads; i++) {
            Thread spinner = new Thread(() -> {
                long n = 0;
                while (true) sink = ++n;
            });
            spinner.setDaemon(true);
            spinner.start();
        }
        System.out.println("spinning");
        System.out.flush();
        Thread.sleep(Long.MAX_VALUE);
    }
}
