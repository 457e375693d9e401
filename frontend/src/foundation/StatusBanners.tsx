// The error and success lines a panel shows above its content.
export function StatusBanners({ error, success }: { error: string; success?: string }) {
  return (
    <>
      {error && (
        <p role="alert" className="banner error">
          {error}
        </p>
      )}
      {success && (
        <p role="status" className="banner success">
          {success}
        </p>
      )}
    </>
  );
}
